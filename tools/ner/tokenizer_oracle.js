// HuggingFace's own tokenizer library as an oracle for the golden files: reads a JSON
// request on standard input and writes the answer on standard output.
//   {"vocab": [tokens...], "encode": [{"text", "lowercase", "strip_accents"}...],
//    "decode": [[tokens...]...]}
// -> {"encode": [{"ids", "tokens", "offsets"}...], "decode": [text...]}
// Offsets are code-point offsets into the text, as the library reports them.
// Set up like a BERT fast tokenizer converted from a vocab.txt.
const tokenizers = require('tokenizers');

function bertTokenizer(vocabList, lowercase, stripAccents) {
  const vocab = {};
  vocabList.forEach((token, id) => { vocab[token] = id; });
  const tokenizer = new tokenizers.Tokenizer(tokenizers.WordPiece.init(vocab, {unkToken: '[UNK]', maxInputCharsPerWord: 100}));
  tokenizer.setNormalizer(tokenizers.bertNormalizer(
      {cleanText: true, handleChineseChars: true, stripAccents: stripAccents, lowercase: lowercase}));
  tokenizer.setPreTokenizer(tokenizers.bertPreTokenizer());
  tokenizer.setDecoder(tokenizers.wordPieceDecoder('##', true));
  return tokenizer;
}

async function main() {
  const chunks = [];
  for await (const chunk of process.stdin) chunks.push(chunk);
  const request = JSON.parse(Buffer.concat(chunks).toString('utf8'));
  const answer = {encode: [], decode: []};
  for (const item of request.encode || []) {
    const tokenizer = bertTokenizer(request.vocab, item.lowercase, item.strip_accents);
    const encoding = await tokenizer.encode(item.text, null, {addSpecialTokens: false});
    answer.encode.push({ids: encoding.getIds(), tokens: encoding.getTokens(), offsets: encoding.getOffsets()});
  }
  const decoder = tokenizers.wordPieceDecoder('##', true);
  for (const pieces of request.decode || []) answer.decode.push(decoder.decode(pieces));
  process.stdout.write(JSON.stringify(answer));
}

main();
