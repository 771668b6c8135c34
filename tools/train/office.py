"""Generated office documents: form fields, petitions, powers of attorney, receipts,
invoices, hospital and personnel forms, lists of names in tables, with the people,
institutions and places labelled. Names in such documents are often in capitals,
in a column after a field label, or one per line in a list: the news corpus has
few of these, so they are made here.

Documents are (text, spans) with character spans (type, start, end). Two families
of templates exist: TRAIN_TEMPLATES for training and checkpoint choice, and
HELDOUT_TEMPLATES (other document kinds and other field labels), only used, with
names the training never draws (name_group), to measure the model. A second group of
names can be kept from training for the documents that choose checkpoints, so that
the choice sees names the model has not learnt by heart.
"""

import re
import zlib

from augment import lower_tr, title_tr, upper_tr

# The most common given names and surnames in Türkiye, so that the frequent ones
# are seen often; the lexicon adds the long tail.
COMMON_GIVEN = (
    "Ahmet Mehmet Mustafa Ali Hüseyin Hasan İbrahim İsmail Osman Yusuf Murat Ömer Ramazan Halil Süleyman "
    "Abdullah Mahmut Recep Salih Fatih Kadir Emre Hakan Adem Kemal Yaşar Bekir Musa Metin Orhan Serkan Burak "
    "Uğur Volkan Cem Onur Tolga Barış Kerem Eren Emir Arda Yiğit Berk Can Deniz Efe Kaan Tuncay Levent Erkan "
    "Sinan Gökhan Ercan Sedat Selim Tarık Zafer Yavuz Cengiz Nihat Necati Rıza Şükrü Şevket Ümit Özgür Çağlar "
    "Fatma Ayşe Emine Hatice Zeynep Elif Meryem Şerife Zehra Sultan Hanife Merve Havva Zeliha Esra Fadime "
    "Özlem Hacer Yasemin Hülya Cemile Sevim Gülsüm Leyla Dilek Büşra Aysel Songül Kübra Hanım Rukiye Sibel "
    "Tuğba Derya Ebru Gamze Pınar Seda Melek Nur Nurcan Gülay Sevgi Aslı Burcu Ceren Damla Ecem İrem Selin "
    "Buse Gizem Ezgi Nazlı Şule Çiğdem Gül Filiz Nermin Necla Güler Şükran Özge Betül Kevser Rabia Sümeyye"
).split()
COMMON_SURNAMES = (
    "Yılmaz Kaya Demir Şahin Çelik Yıldız Yıldırım Öztürk Aydın Özdemir Arslan Doğan Kılıç Aslan Çetin Kara "
    "Koç Kurt Özkan Şimşek Polat Özcan Korkmaz Çakır Erdoğan Yavuz Can Acar Şen Aktaş Güler Yalçın Güneş "
    "Bozkurt Bulut Keskin Ünal Turan Gül Özer Işık Kaplan Avcı Sarı Tekin Taş Köse Yüksel Ateş Aksoy Yiğit "
    "Ekinci Uçar Tuna Altun Karaca Tunç Erdem Kocabaş Tatlı Uysal Sönmez Duman Karataş Çiftçi Akgül Eren "
    "Özgür Bayram Aydoğan Altıntaş Kalkan Güven Sezer Oral Akın Başaran Coşkun Türkmen Kahraman Özbek Çakmak"
).split()

STREET_WORDS = (
    "Atatürk Cumhuriyet İstiklal Gazi Fatih Mimar Sinan Barış Lale Gül Menekşe Papatya Çınar Akasya Zambak "
    "Yunus Emre Mevlana Kültür Okul Cami Bahçe Pınar Çamlık Zafer Hürriyet Millet İnönü Ziya Gökalp Kıbrıs"
).split()
STREET_KINDS = ["Sokak", "Sokak", "Caddesi", "Bulvarı", "Sk.", "Cad."]

BANKS = [
    "Ziraat Bankası", "Türkiye İş Bankası", "Garanti BBVA", "Yapı Kredi Bankası", "Akbank", "Halkbank",
    "VakıfBank", "QNB Finansbank", "Denizbank", "Türkiye Finans",
]

HOSPITAL_TEMPLATES = [
    "{city} Devlet Hastanesi", "{city} Eğitim ve Araştırma Hastanesi", "{city} Şehir Hastanesi",
    "{district} Devlet Hastanesi", "{surname} Tıp Merkezi", "{city} Üniversitesi Tıp Fakültesi Hastanesi",
    "{district} Aile Sağlığı Merkezi", "Özel {firm} Hastanesi",
]
COURT_TEMPLATES = [
    "{city} {n} . Asliye Hukuk Mahkemesi", "{city} {n} . Asliye Ticaret Mahkemesi", "{city} {n} . İş Mahkemesi",
    "{city} {n} . Aile Mahkemesi", "{city} {n} . Sulh Hukuk Mahkemesi", "{city} {n} . Asliye Ceza Mahkemesi",
    "{city} {n} . İcra Dairesi", "{city} Nöbetçi Asliye Hukuk Mahkemesi", "{city} Cumhuriyet Başsavcılığı",
    "{city} {n} . Noterliği", "{district} Noterliği",
]


# Suffixes after a name (the held-out documents draw from this list: keep it as it is).
SUFFIXES = ["'in", "'ın", "'un", "'ün", "'e", "'a", "'ye", "'ya", "'den", "'dan", "\u2019in"]

# Words the dictionary lists among names that are titles around a name, never one.
TITLE_WORDS = {"hanım", "bey", "efendi", "paşa", "ağa", "hoca", "bayan", "bay", "sayın"}


def name_group(name):
    """One name in ten is kept out of training for the held-out office documents
    ("heldout"), another one in ten may be kept for validation ("validation")."""
    bucket = zlib.crc32(lower_tr(name).encode("utf-8")) % 10
    return "heldout" if bucket == 0 else "validation" if bucket == 1 else "train"


# Which name groups each pool draws from. "train" is the original training pool (it
# includes the validation group); "train-only" leaves the validation group out.
NAME_POOLS = {
    "train": ("train", "validation"),
    "train-only": ("train",),
    "validation": ("validation",),
    "heldout": ("heldout",),
}


def name_pools(resources, pool):
    """(common given names, all given names, common surnames, all surnames) of the pool
    (a key of NAME_POOLS)."""
    groups = NAME_POOLS[pool]
    # The held-out pool stays as it was first drawn, so that its documents do not change.
    keep = lambda n: name_group(n) in groups and (pool == "heldout" or lower_tr(n) not in TITLE_WORDS)  # noqa: E731
    pools = (COMMON_GIVEN, list(COMMON_GIVEN) + list(resources["given"]),
             COMMON_SURNAMES, list(COMMON_SURNAMES) + list(resources["surnames"]))
    return tuple([n for n in pool if keep(n)] for pool in pools)


def clean_place(name):
    """"Hacı Murat Mah (Yuvacık Köyü)" -> "Hacı Murat"."""
    name = re.sub(r"\s*\(.*?\)\s*", " ", name).strip()
    return name[:-4] if name.endswith(" Mah") else name


class Document:
    """Text with labelled spans, built piece by piece."""

    def __init__(self):
        self.parts = []
        self.length = 0
        self.spans = []

    def add(self, text, kind=None):
        if kind and text:
            self.spans.append((kind, self.length, self.length + len(text)))
        self.parts.append(text)
        self.length += len(text)

    def text(self):
        return "".join(self.parts)


class Generator:
    """Fills templates. style fixes how this document writes people's names."""

    def __init__(self, resources, rng, names="train"):
        self.rng = rng
        self.resources = resources
        self.common_given, self.all_given, self.common_surnames, self.all_surnames = name_pools(resources, names)
        self.last_person = None  # the names of the last person written, for {surname_again}
        self.cities = [clean_place(" ".join(c)) for c in resources["cities"]] or ["Ankara"]
        self.districts = [clean_place(" ".join(d)) for d in resources["districts"]] or ["Çankaya"]
        self.places = [clean_place(" ".join(p)) for p in resources["places"]] or ["Ankara"]

    def given(self):
        """Half the names from the common ones, half from the long tail."""
        return self.rng.choice(self.common_given if self.rng.random() < 0.5 else self.all_given)

    def surname(self):
        return self.rng.choice(self.common_surnames if self.rng.random() < 0.5 else self.all_surnames)

    # ------------------------------------------------------------ values

    def style(self):
        r = self.rng.random()
        return "upper" if r < 0.45 else "surname_upper" if r < 0.6 else "title"

    def person(self, doc, style, suffix=False, initial=False):
        rng = self.rng
        names = [self.given()]
        if rng.random() < 0.15:
            names.append(self.given())
        if initial and rng.random() < 0.3:
            names = [names[0][0] + "."]
        names.append(self.surname())
        if rng.random() < 0.05:
            names.append(self.surname())
        names = [title_tr(n) if not n.endswith(".") else n for n in names]
        if style == "upper":
            names = [upper_tr(n) for n in names]
        elif style == "surname_upper":
            names = names[:-1] + [upper_tr(names[-1])]
        doc.add(" ".join(names), "PER")
        self.last_person = names
        if suffix and rng.random() < 0.5:
            doc.add(rng.choice(SUFFIXES))

    def name_again(self, doc, part, suffix):
        """The given name or the surname alone of the last person named (as written there)."""
        names = self.last_person or [title_tr(self.given()), title_tr(self.surname())]
        doc.add(names[0] if part == "given" else names[-1], "PER")
        if suffix:
            doc.add(self.rng.choice(SUFFIXES + ["\u2019a", "\u2019e", "\u2019ın", "\u2019nın", "\u2019nin"]))

    def given_name(self, doc, style):
        name = title_tr(self.given())
        doc.add(upper_tr(name) if style == "upper" else name, "PER")

    def org(self, doc, templates=None, upper=False):
        rng = self.rng
        if templates is None:
            from augment import ORG_TEMPLATES as templates  # noqa: N811
        from augment import FIRM_WORDS, SECTORS

        text = rng.choice(templates).format(
            city=rng.choice(self.cities), district=rng.choice(self.districts), surname=self.surname(),
            firm=rng.choice(FIRM_WORDS) if rng.random() < 0.6 else self.surname(),
            sector=rng.choice(SECTORS), n=rng.randint(1, 30),
        )
        text = re.sub(r" \. ", ". ", text)
        doc.add(upper_tr(text) if upper else text, "ORG")

    def place(self, doc, which="city", upper=False):
        pool = {"city": self.cities, "district": self.districts, "any": self.places}[which]
        text = self.rng.choice(pool)
        doc.add(upper_tr(text) if upper else text, "LOC")

    def address(self, doc, upper=False):
        rng = self.rng
        case = upper_tr if upper else (lambda s: s)
        neighbourhood = rng.choice(self.places)
        doc.add(case(neighbourhood + rng.choice([" Mahallesi", " Mahallesi", " Mah."])), "LOC")
        doc.add(" ")
        street = rng.choice(STREET_WORDS) if rng.random() < 0.7 else self.surname()
        doc.add(case(street + " " + rng.choice(STREET_KINDS)), "LOC")
        doc.add(case(rng.choice([" No: ", " No:", " No ", " NO: "])) + str(rng.randint(1, 250)))
        if rng.random() < 0.5:
            doc.add(case(rng.choice([" Daire: ", " D: ", " Kat: ", "/"])) + str(rng.randint(1, 30)))
        doc.add(" ")
        doc.add(case(rng.choice(self.districts)), "LOC")
        doc.add(rng.choice(["/", " / ", " - ", " "]))
        doc.add(case(rng.choice(self.cities)) if rng.random() < 0.5 else upper_tr(rng.choice(self.cities)), "LOC")

    def number(self, digits):
        return str(self.rng.randint(1, 9)) + "".join(str(self.rng.randint(0, 9)) for _ in range(digits - 1))

    def phone(self):
        n = self.number(9)
        return self.rng.choice(["0", "+90 ", "0 "]) + "5" + n[:2] + " " + n[2:5] + " " + n[5:7] + " " + n[7:]

    def date(self):
        rng = self.rng
        return f"{rng.randint(1, 28):02d}.{rng.randint(1, 12):02d}.{rng.randint(2015, 2026)}"

    def amount(self):
        return f"{self.rng.randint(100, 250000):,}".replace(",", ".") + "," + f"{self.rng.randint(0, 99):02d}" + \
            self.rng.choice([" TL", " TL", " ₺", " TRY"])

    # ------------------------------------------------------------ templates

    def fill(self, template):
        """template: lines with {person}, {person_suffix}, {given}, {given_again}, {surname_again},
        {surname_again_suffix}, {role}, {org}, {court}, {hospital}, {bank},
        {city}, {district}, {address}, {tckn}, {phone}, {date}, {amount}, {n}, {sicil}, {year_n}, {iban},
        {list:K}, {table:K}, {sep} (what stands between a field label and its value)."""
        doc = Document()
        self.last_person = None
        style = self.style()
        sep = self.rng.choice([": ", " : ", ":\t", "\t: ", "          : ", ":  ", " "])
        for line_number, line in enumerate(template):
            if line_number:
                doc.add("\n" if self.rng.random() < 0.9 else "\n\n")
            for piece in re.split(r"(\{[a-z_]+(?::\d+)?\})", line):
                if not piece:
                    continue
                if not piece.startswith("{"):
                    doc.add(piece.replace("~", sep))
                    continue
                self.value(doc, piece[1:-1], style)
        return doc.text(), doc.spans

    def value(self, doc, key, style):
        rng = self.rng
        upper = style == "upper"
        if key == "person":
            self.person(doc, style)
        elif key == "person_suffix":
            self.person(doc, style if rng.random() < 0.5 else "title", suffix=True)
        elif key == "person_initial":
            self.person(doc, style, initial=True)
        elif key == "given":
            self.given_name(doc, style)
        elif key in ("given_again", "surname_again", "surname_again_suffix"):
            self.name_again(doc, "given" if key == "given_again" else "surname", key.endswith("suffix"))
        elif key == "role":
            doc.add(rng.choice(PROSE_ROLES))
        elif key == "org":
            self.org(doc, upper=upper and rng.random() < 0.7)
        elif key == "court":
            self.org(doc, COURT_TEMPLATES, upper=rng.random() < 0.6)
        elif key == "hospital":
            self.org(doc, HOSPITAL_TEMPLATES, upper=upper and rng.random() < 0.7)
        elif key == "bank":
            name = rng.choice(BANKS)
            doc.add(upper_tr(name) if upper else name, "ORG")
        elif key in ("city", "district"):
            self.place(doc, key, upper=upper or rng.random() < 0.3)
        elif key == "address":
            self.address(doc, upper=upper and rng.random() < 0.7)
        elif key == "tckn":
            doc.add(self.number(11))
        elif key == "phone":
            doc.add(self.phone())
        elif key == "date":
            doc.add(self.date())
        elif key == "amount":
            doc.add(self.amount())
        elif key == "n":
            doc.add(str(rng.randint(1, 999)))
        elif key == "sicil":
            doc.add(self.number(6))
        elif key == "year_n":
            doc.add(f"{rng.randint(2015, 2026)}/{rng.randint(1, 2500)}")
        elif key == "iban":
            digits = self.number(24)
            doc.add("TR" + " ".join(digits[i : i + 4] for i in range(0, 24, 4)))
        elif key.startswith(("list:", "table:", "inline:")):
            kind, count = key.split(":")
            self.names(doc, kind, rng.randint(2, int(count)), style)
        else:
            raise KeyError(key)

    def names(self, doc, kind, count, style):
        """Several people: one per line (numbered or not), rows of a table, or a running list."""
        rng = self.rng
        if kind == "inline":
            for i in range(count):
                if i:
                    doc.add(" ve " if i == count - 1 and rng.random() < 0.6 else ", ")
                self.person(doc, style)
            return
        numbering = rng.choice(["{i}. ", "{i}- ", "{i}) ", "", "- ", "\u2022 "])
        columns = rng.choice([[], ["tckn"], ["tckn", "city"], ["title"], ["phone"]]) if kind == "table" else []
        cell = rng.choice(["\t", "  ", "   ", " | "])
        for i in range(1, count + 1):
            doc.add("\n")
            doc.add(numbering.format(i=i))
            if kind == "table" and rng.random() < 0.3:
                doc.add(str(i) + cell)
            self.person(doc, style)
            for column in columns:
                doc.add(cell)
                if column == "tckn":
                    doc.add(self.number(11))
                elif column == "city":
                    self.place(doc, "city", upper=style == "upper")
                elif column == "phone":
                    doc.add(self.phone())
                else:
                    doc.add(rng.choice(["Avukat", "Müdür", "Uzman", "Şef", "Memur", "İşçi", "Mühendis", "Teknisyen"]))


# Field labels are written as "Label~", "~" standing for the separator of this document.
TRAIN_TEMPLATES = [
    # petitions
    ["{court}'NE", "", "DAVACI~{person}", "ADRES~{address}", "VEKİLİ~Av. {person}", "DAVALI~{person}",
     "ADRES~{address}", "KONU~Alacak davası hk.", "", "AÇIKLAMALAR", "1. Müvekkil {person_suffix} ile davalı arasında "
     "{date} tarihinde sözleşme imzalanmıştır.", "", "Davacı Vekili", "Av. {person}"],
    ["{court}'NA", "DAVACI~{person} (T.C. {tckn})", "VEKİLİ~Av. {person} - {address}", "DAVALI~{org}",
     "KONU~İşçilik alacaklarının tahsili", "Saygılarımızla arz ederiz. {date}", "Davacı Vekili Av. {person}"],
    ["SAYIN {court}'NE", "", "Müşteki~{person}", "Şüpheli~{person}", "Suç~Dolandırıcılık", "Suç Tarihi~{date}",
     "Olaylar: {date} tarihinde {person_suffix} evine gelen {person} ...", "Müşteki {person}"],
    # powers of attorney
    ["VEKALETNAME", "", "VEKALET VEREN~{person}", "T.C. Kimlik No~{tckn}", "Adresi~{address}", "",
     "VEKİL EDENLER", "{list:6}", "", "VEKİLLER", "{list:4}", "",
     "Yukarıda adı geçen vekillerimi {court} nezdinde temsile yetkili kıldım. {date}", "Vekalet Veren {person}"],
    ["VEKALETNAME", "Ben, {person}, {city} Barosu avukatlarından Av. {person_suffix} ve Av. {person}'i vekil "
     "tayin ettim.", "Vekil Eden~{person}", "Adres~{address}", "Tarih~{date}"],
    # forms
    ["BAŞVURU FORMU", "Adı Soyadı~{person}", "T.C. Kimlik No~{tckn}", "Baba Adı~{given}", "Anne Adı~{given}",
     "Doğum Yeri~{city}", "Doğum Tarihi~{date}", "Adres~{address}", "Telefon~{phone}", "İmza~{person}"],
    ["ADI~{given}", "SOYADI~{person}", "T.C. NO~{tckn}", "İL~{city}", "İLÇE~{district}", "TEL~{phone}"],
    ["Sayın {person},", "", "{date} tarihli başvurunuz incelenmiştir. Bilgilerinize sunarız.", "",
     "{org}", "İnsan Kaynakları Müdürü", "{person}"],
    # hospital
    ["{hospital}", "EPİKRİZ", "Hasta Adı~{person}", "Hasta Adı Soyadı~{person}", "Protokol No~{n}",
     "Yatış Tarihi~{date}", "Doktor~Dr. {person}", "Sorumlu Hekim~Uzm. Dr. {person}",
     "Hasta {person_suffix} şikayetleri ile başvurdu."],
    ["{hospital}", "RAPOR", "Adı Soyadı~{person}", "Kimlik No~{tckn}", "Tanı~Hipertansiyon",
     "Raporu Düzenleyen~Dr. {person}", "Başhekim~Prof. Dr. {person}"],
    # money
    ["TAHSİLAT MAKBUZU", "Makbuz No~{n}", "Tarih~{date}", "Ödeyen~{person}", "Tutar~{amount}",
     "Açıklama~Kira bedeli", "Tahsil Eden~{person}"],
    ["HAVALE / EFT DEKONTU", "{bank}", "Gönderen~{person}", "Alıcı~{person}", "Alıcı IBAN~{iban}",
     "Tutar~{amount}", "Açıklama~{person} fatura ödemesi", "İşlem Tarihi~{date}"],
    ["{org}", "{address}", "Vergi Dairesi~{district}", "FATURA", "Sayın~{person}", "Adres~{address}",
     "Fatura No~{n}", "Tarih~{date}", "Toplam~{amount}", "Faturayı Düzenleyen~{person}"],
    # lists and tables
    ["TOPLANTI TUTANAĞI", "Tarih~{date}", "Yer~{org}", "TOPLANTIYA KATILANLAR", "{table:8}", "",
     "Toplantıya {inline:4} katılmıştır.", "Tutanak {person} tarafından tutulmuştur."],
    ["PERSONEL LİSTESİ", "Sıra\tAdı Soyadı\tT.C. Kimlik No", "{table:10}", "Onaylayan~{person}"],
    ["İMZA SİRKÜLERİ", "{org}", "Şirketi temsile yetkili kişiler:", "{list:5}", "{city}, {date}"],
    ["TANIK LİSTESİ", "{list:6}", "", "Davacı Vekili Av. {person}"],
    # court decisions: the judge and the clerk with their registry numbers, the parties, then the
    # reasoning, which names the parties again by surname
    ["T.C.", "{court}", "GEREKÇELİ KARAR", "", "ESAS NO~{year_n} Esas", "KARAR NO~{year_n}",
     "HAKİM~{person} {sicil}", "KATİP~{person} {sicil}", "DAVACI~{person} (T.C. Kimlik No: {tckn}) {address}",
     "VEKİLİ~Av. {person}, {address}", "DAVALI~{org}", "DAVA~Alacak", "KARAR TARİHİ~{date}", "",
     "Davacı vekili dava dilekçesinde özetle; müvekkili {person_suffix} davalı şirkette çalıştığını ileri "
     "sürmüştür. Tanık {person} beyanında {surname_again_suffix} işyerinde gördüğünü bildirmiştir.",
     "Hakim {person} {sicil}", "Katip {person} {sicil}"],
    # e-mail threads: given names in greetings and signatures, a case named after a party
    ["Kimden:\t{person}", "Kime:\t{person}", "Konu:\t{year_n} Esas - {surname_again} dosyası", "",
     "Sevgili {given},", "", "{surname_again} dosyasında bilirkişi raporu geldi, {date} tarihine kadar itiraz "
     "edebiliriz.", "", "Kolay gelsin,", "{given}"],
    # letters and signatures
    ["Gönderen~{person}", "{address}", "", "Alıcı~{org}", "{address}", "", "Konu: Bilgi talebi", "",
     "Saygılarımla,", "{person}"],
    ["Sn. {person}", "{org}", "İlgi: {date} tarihli yazınız.", "Dr. {person} ile görüşülmüştür.",
     "Av. {person}", "{phone}"],
]

HELDOUT_TEMPLATES = [
    ["KİRA SÖZLEŞMESİ", "Kiraya Veren~{person}", "Kiracı~{person}", "Kiralanan Yer~{address}",
     "Aylık Kira~{amount}", "Kefil~{person}", "Kiracı {person_suffix} kira bedelini her ayın beşinde öder."],
    ["{court}", "DOSYA NO~{n}", "ALACAKLI~{person}", "VEKİLİ~Av. {person}", "BORÇLU~{person}",
     "BORÇLUNUN ADRESİ~{address}", "ÖDEME EMRİ"],
    ["ÖĞRENCİ KAYIT FORMU", "Öğrencinin Adı Soyadı~{person}", "Velinin Adı Soyadı~{person}",
     "Okul~{org}", "İkamet~{address}", "Veli Telefonu~{phone}"],
    ["SİGORTA POLİÇESİ", "Sigorta Ettiren~{person}", "Sigortalı~{person}", "Lehdar~{bank}",
     "Risk Adresi~{address}", "Acente~{org}"],
    ["MİRASÇILIK BELGESİ", "Muris~{person}", "MİRASÇILAR", "{table:7}", "{court}"],
    ["TESLİM TESELLÜM TUTANAĞI", "Teslim Eden~{person}", "Teslim Alan~{person}", "Tarih~{date}",
     "Yukarıdaki malzemeler {person} tarafından teslim alınmıştır."],
    ["ŞİKAYET DİLEKÇESİ", "{court}'NA", "ŞİKAYETÇİ~{person} - T.C. {tckn}", "ŞÜPHELİLER", "{list:4}",
     "Şikayetçi {person}"],
    ["Müşteri Adı~{person}", "Başvuru Sahibi~{person}", "Şube~{bank} {district} Şubesi", "Hesap~{iban}",
     "Yetkili~{person}"],
    ["ÇALIŞMA BELGESİ", "{org}", "Çalışanın Adı Soyadı~{person}", "Göreve Başlama~{date}",
     "İşveren Vekili~{person}", "{city}"],
    ["RANDEVU KARTI", "{hospital}", "Hasta~{person}", "Hekim~Op. Dr. {person}", "Poliklinik~Kardiyoloji",
     "Refakatçi~{person}"],
]


# Field labels of the forms made up on the fly (training only; the held-out templates'
# labels are not among them), by the value that follows them.
PERSON_LABELS = [
    "Ad Soyad", "Adı ve Soyadı", "İsim Soyisim", "Ad-Soyad", "Katılımcı", "Başvuran", "Talep Eden", "Düzenleyen",
    "Onaylayan", "Kontrol Eden", "Hazırlayan", "Şikayet Eden", "İhbar Eden", "Mal Sahibi", "Malik", "Satıcı",
    "Alıcı", "Vekil", "Avukat", "Temsilci", "Yetkili Kişi", "Sorumlu", "Personel", "Çalışan", "İşveren", "Müdür",
    "Eşi", "Babası", "Annesi", "Tanık", "Bilirkişi", "Hakim", "Zabıt Katibi", "Üye", "Başkan", "Sekreter", "Muhatap",
    "Tebligat Alan", "İlgili Kişi", "Danışan", "Öğretmen", "Sürücü", "Araç Sahibi", "Ruhsat Sahibi", "Abone Adı",
    "Hasta Yakını", "Muayene Eden", "Kayıt Yapan", "Ortak", "Müdür Yardımcısı", "Denetçi", "Kiralayan", "Borçlu Adı",
]
OTHER_LABELS = [
    ("Tarih", "{date}"), ("Düzenleme Tarihi", "{date}"), ("Esas No", "2024/{n}"), ("Karar No", "2025/{n}"),
    ("Evrak No", "{n}"), ("Kayıt No", "{n}"), ("Sicil No", "{n}"), ("Vergi No", "{tckn}"), ("Plaka", "34 ABC {n}"),
    ("Tutar", "{amount}"), ("KDV", "{amount}"), ("Genel Toplam", "{amount}"), ("Telefon", "{phone}"),
    ("GSM", "{phone}"), ("Adres", "{address}"), ("Doğum Yeri", "{city}"), ("İl", "{city}"), ("İlçe", "{district}"),
    ("Kurum", "{org}"), ("Firma", "{org}"), ("Banka", "{bank}"), ("IBAN", "{iban}"), ("Vergi Dairesi", "{district}"),
    ("T.C. Kimlik No", "{tckn}"), ("TCKN", "{tckn}"), ("Medeni Hali", "Evli"), ("Medeni Hali", "Bekar"),
    ("Cinsiyeti", "Erkek"), ("Cinsiyeti", "Kadın"), ("Uyruğu", "T.C."), ("Mesleği", "Mühendis"),
    ("Mesleği", "Öğretmen"), ("Görevi", "Uzman"), ("Unvanı", "Şef"), ("Departman", "Muhasebe"),
    ("Birim", "İnsan Kaynakları"), ("Konu", "Bilgi edinme"), ("Açıklama", "Ödeme"), ("Saat", "14:30"),
    ("Kan Grubu", "A Rh+"), ("Sınıfı", "B"), ("Dönem", "2024/2"), ("Durumu", "Onaylandı"),
]
FORM_TITLES = [
    "BAŞVURU DİLEKÇESİ", "KAYIT FORMU", "BİLGİ FORMU", "TUTANAK", "TALEP FORMU", "İZİN FORMU", "ZİMMET FORMU",
    "ARAÇ TESLİM FORMU", "ABONELİK SÖZLEŞMESİ", "SATIŞ SÖZLEŞMESİ", "NÜFUS KAYIT ÖRNEĞİ", "KİMLİK BİLGİLERİ",
    "GÖRÜŞME FORMU", "MUAYENE FORMU", "İŞE GİRİŞ BİLDİRGESİ", "TEBLİGAT", "İHTARNAME", "BİLİRKİŞİ RAPORU",
]


def random_form(rng):
    """A form made up of a title and fields drawn from the label lists; now and then two
    fields share a line, so that a name runs straight into the next label."""
    fields = []
    for _ in range(rng.randint(4, 10)):
        if rng.random() < 0.45:
            label, value = rng.choice(PERSON_LABELS), rng.choice(["{person}", "{person}", "{person_initial}"])
        else:
            label, value = rng.choice(OTHER_LABELS)
        fields.append(label + "~" + value)
    lines, i = [rng.choice(FORM_TITLES)], 0
    while i < len(fields):
        if i + 1 < len(fields) and rng.random() < 0.3:
            lines.append(fields[i] + rng.choice(["   ", "\t", "  ", " "]) + fields[i + 1])
            i += 2
        else:
            lines.append(fields[i])
            i += 1
    return lines


# Running text about people: a role before the name, the name later alone (surname with a
# suffix, at a sentence's start, or the given name with Hanım/Bey).
PROSE_ROLES = [
    "Muhasebe Uzmanımız", "Diyetisyen", "Hemşire", "Sorumlu Hemşire", "Üye", "Genel Müdürümüz", "avukatımız",
    "İnsan Kaynakları Müdürü", "Proje Yöneticisi", "öğretmenimiz", "Başkan", "Şube Müdürü", "Satış Temsilcisi",
    "kalite sorumlumuz", "stajyer", "müşterimiz", "Sayın", "Av.", "Dr.", "Uzm. Dr.", "Op. Dr.", "Prof. Dr.",
    "Doç. Dr.", "Arş. Gör.", "Öğr. Gör.", "Mühendis", "Teknisyen", "Sekreter", "Muhasebeci", "Yönetim Kurulu Üyesi",
    "Bilirkişi", "Tanık", "Muhtar", "Vekil", "Kefil", "Kiracı", "Müvekkil", "Denetçi", "Koordinatör",
]
PROSE_SENTENCES = [
    "{role} {person_suffix} ile {date} tarihinde görüşülmüştür.",
    "{role} {person}, {date} tarihinde göreve başlamıştır.",
    "{surname_again}, göreve {date} tarihinde başlamıştır.",
    "{surname_again_suffix} yeni görevinde başarılar dileriz.",
    "Toplantıya {role} {person} ve {role} {person} katılmıştır.",
    "{given_again} Hanım bilgilendirme formunu imzalamıştır.",
    "{given_again} Bey toplantıya katılamayacağını bildirmiştir.",
    "Söz alan {role} {person}, bütçenin onaylanmasını önerdi.",
    "Bu konuda {person_suffix} görüşü alınmıştır.",
    "{person} tarafından hazırlanan rapor {org} yönetimine sunulmuştur.",
    "Yeni müdür {person} olmuştur.",
    "Hasta, kızı {person} ile birlikte {hospital} Acil Servisine başvurmuştur.",
    "Eğitim {role} {person} tarafından verilmiştir; {surname_again_suffix} teşekkür ederiz.",
    "{role} {person}, {city} şubesinden {district} şubesine atanmıştır.",
    "Ödemeler {person} adına {bank} hesabına yapılacaktır.",
    "Kurulda {surname_again}, teklifin ertelenmesini önermiştir.",
    "{person} ({tckn}) ile {person} arasında imzalanan sözleşme {date} tarihinde sona ermiştir.",
    "Dosya {role} {person_suffix} teslim edilmiştir.",
    "{role} {person} ve ekibine teşekkür ederiz.",
    "Sayın {person}, {date} tarihli talebiniz değerlendirilmiştir.",
    "{surname_again} ayrıca {org} ile yapılan görüşmeleri aktarmıştır.",
    "İletişim için {person} ({phone}) aranabilir.",
]


def random_prose(rng):
    """A few paragraphs of running text made of the sentences above (a name alone only after a
    full name)."""
    lines = []
    for _ in range(rng.randint(1, 4)):
        sentences = []
        for _ in range(rng.randint(2, 5)):
            choices = PROSE_SENTENCES if lines or sentences else [t for t in PROSE_SENTENCES if "_again" not in t]
            sentences.append(rng.choice(choices))
        lines.append(" ".join(sentences))
    return lines


def documents(resources, rng, count, heldout=False, names=None, prose=0.0):
    """count generated documents as (text, spans): the held-out templates and names, or the
    training templates (with random forms, and with the share `prose` of running text) and
    the names pool given (default "train")."""
    generator = Generator(resources, rng, "heldout" if heldout else names or "train")
    templates = HELDOUT_TEMPLATES if heldout else TRAIN_TEMPLATES
    out = []
    for _ in range(count):
        if not heldout and prose and rng.random() < prose:
            template = random_prose(rng)
        else:
            template = random_form(rng) if not heldout and rng.random() < 0.4 else rng.choice(templates)
        text, spans = generator.fill(template)
        r = rng.random()
        if r < 0.3:
            text = upper_tr(text)
        elif r < 0.4:
            text = re.sub(r"\S+", lambda m: title_tr(m.group(0)), text)
        out.append((text, spans))
    return out


def to_corpus_lines(text, spans, max_words=60):
    """The document in the corpus format (one group of lines per corpus line, words split
    at entity edges), so that orvessa-inspect eval-ner can score it."""
    starts = {s: kind for kind, s, _ in spans}
    ends = {e for _, _, e in spans}
    lines, words, open_kind = [], [], None
    word = []

    def flush_word():
        if word:
            words.append("".join(word))
            word.clear()

    for i, ch in enumerate(text + "\n"):
        if i in ends and open_kind:
            flush_word()
            words.append("]")
            open_kind = None
        if i in starts:
            flush_word()
            words.append("[" + starts[i])
            open_kind = starts[i]
        if i == len(text) or ch == "\n":
            flush_word()
            if open_kind is None and len(words) >= max_words or i == len(text):
                if words:
                    lines.append(" ".join(words))
                words = []
            continue
        if ch.isspace():
            flush_word()
        else:
            word.append(ch)
    return lines


def main():
    import argparse
    import os
    import random
    import sys

    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from augment import load_resources
    from corpus import read_corpus, split_corpus

    parser = argparse.ArgumentParser(description="Writes generated office documents in the corpus format.")
    parser.add_argument("--corpus", required=True, help="news-train.txt (its training part lends names)")
    parser.add_argument("--count", type=int, default=600)
    parser.add_argument("--seed", type=int, default=2027)
    parser.add_argument("--heldout", action="store_true", help="held-out templates and reserved names")
    args = parser.parse_args()
    train, _, _ = split_corpus(read_corpus(args.corpus))
    resources = load_resources(os.path.join(os.path.dirname(os.path.abspath(__file__)), "node_modules"), train)
    for text, spans in documents(resources, random.Random(args.seed), args.count, args.heldout):
        for line in to_corpus_lines(text, spans):
            print(line)


if __name__ == "__main__":
    main()
