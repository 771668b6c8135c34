#include "shell/registry_menu.hpp"

#include "shell/menu_entries.hpp"

#ifdef _WIN32
#include <windows.h>

#include <stdexcept>
#endif

namespace orvessa::shell {

std::string make_command_value(std::string_view program_path, std::string_view action) {
  std::string value;
  value.append("\"").append(program_path).append("\" ").append(action).append(" \"%1\"");
  return value;
}

std::vector<registry_value> context_menu_registry_values(std::string_view program_path) {
  const std::string base(context_menu_base_key);
  const std::string icon(program_path);  // the program file's own icon
  std::vector<registry_value> values = {
      {base, "MUIVerb", std::string(menu_title)},
      {base, "SubCommands", ""},
      {base, "Icon", icon},
  };
  int number = 1;
  for (const menu_command& command : menu_commands) {
    const std::string item = base + "\\shell\\cmd" + std::to_string(number++);
    values.push_back({item, "", std::string(command.text)});
    values.push_back({item, "Icon", icon});
    values.push_back({item + "\\command", "", make_command_value(program_path, command.action)});
  }
  return values;
}

#ifdef _WIN32
namespace {

std::wstring to_utf16(std::string_view text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) throw std::runtime_error("Geçersiz UTF-8 metni: " + std::string(text));
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(),
                      length);
  return wide;
}

std::string to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                      nullptr);
  return narrow;
}

// The system's own wording of a registry error code.
std::string system_message(LSTATUS status) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  if (text.empty()) return "hata kodu " + std::to_string(status);
  return to_utf8(text);
}

[[noreturn]] void raise_registry_error(const std::string& what, const std::string& key, LSTATUS status) {
  throw std::runtime_error(what + " HKCU\\" + key + ": " + system_message(status));
}

struct key_handle {
  HKEY key = nullptr;
  ~key_handle() {
    if (key != nullptr) RegCloseKey(key);
  }
};

}  // namespace

void write_registry_values(const std::vector<registry_value>& values) {
  for (const registry_value& value : values) {
    key_handle handle;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, to_utf16(value.key).c_str(), 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &handle.key, nullptr);
    if (status != ERROR_SUCCESS)
      raise_registry_error("Kayıt defteri anahtarı oluşturulamadı:", value.key, status);
    const std::wstring name = to_utf16(value.name);
    const std::wstring data = to_utf16(value.data);
    // REG_SZ data is counted in bytes and includes the terminating null.
    status = RegSetValueExW(handle.key, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(data.c_str()),
                            static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS)
      raise_registry_error("Kayıt defteri değeri yazılamadı (" + value.name + "):", value.key, status);
  }
}

bool delete_registry_tree(std::string_view key) {
  const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, to_utf16(key).c_str());
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS)
    raise_registry_error("Kayıt defteri anahtarı silinemedi:", std::string(key), status);
  return true;
}

bool registry_key_exists(std::string_view key) {
  key_handle handle;
  return RegOpenKeyExW(HKEY_CURRENT_USER, to_utf16(key).c_str(), 0, KEY_READ, &handle.key) == ERROR_SUCCESS;
}
#endif

}  // namespace orvessa::shell
