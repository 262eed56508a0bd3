/*
 * Implements the shared string layout and both error paths. WideStringAlloc writes a byte count in
 * front of the UTF-16 text and returns a pointer just past it, so WideStringLength and
 * WideStringFree step back by the prefix size to find the count and the start of the block. On the
 * calling side, CheckStatus turns a failed status into EPluginCallFailed, preferring the text the
 * object reports through IErrorText. On the implementing side, TErrorTextKeeper records that text
 * and hands out a fresh copy of it on each request.
 */
#include "framework/uInterface.h"

#include "framework/uExceptions.h"

#include <cstdlib>
#include <cstring>

WideString WideStringAlloc(const QString& text) {
  // The prefix counts bytes, not characters: "abc" gives 6, and the block is 4 + 6 + 2 = 12 bytes
  // including the terminator.
  const auto bytes = static_cast<std::uint32_t>(text.size() * sizeof(char16_t));
  auto* block = static_cast<char*>(std::malloc(sizeof(std::uint32_t) + bytes + sizeof(char16_t)));
  if (!block) throw std::bad_alloc();
  std::memcpy(block, &bytes, sizeof bytes);
  auto* characters = reinterpret_cast<char16_t*>(block + sizeof(std::uint32_t));
  std::memcpy(characters, text.utf16(), bytes);
  characters[text.size()] = u'\0';
  return characters;
}

void WideStringFree(WideString text) noexcept {
  if (text) std::free(reinterpret_cast<char*>(text) - sizeof(std::uint32_t));
}

std::uint32_t WideStringLength(const char16_t* text) noexcept {
  if (!text) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const char*>(text) - sizeof(std::uint32_t), sizeof bytes);
  // Halving the byte count gives UTF-16 units, so a surrogate pair counts as two.
  return bytes / sizeof(char16_t);
}

QString WideStringToQString(const char16_t* text) {
  if (!text) return QString();
  return QString::fromUtf16(text, WideStringLength(text));
}

void CheckStatus(HRESULT status, IInterface* object, const char* operation) {
  if (Succeeded(status)) return;
  QString reason;
  IErrorText* errorText = nullptr;
  if (object && Succeeded(object->QueryInterface(IErrorText::IID, reinterpret_cast<void**>(&errorText))) && errorText) {
    TWideStringHolder text;
    if (Succeeded(errorText->GetLastErrorText(text.Out()))) reason = text.Text();
    errorText->Release();
  }
  // With no text from the object, operation "Load" with status E_FAIL gives "Load failed (status
  // 0x80004005)".
  if (reason.isEmpty())
    reason = QStringLiteral("%1 failed (status 0x%2)")
                 .arg(QLatin1String(operation))
                 .arg(static_cast<std::uint32_t>(status), 8, 16, QLatin1Char('0'));
  throw EPluginCallFailed(reason);
}

HRESULT TErrorTextKeeper::GetLastErrorText(char16_t** text) noexcept {
  if (!text) return E_POINTER;
  try {
    *text = WideStringAlloc(FLastErrorText);
    return S_OK;
  } catch (...) {
    *text = nullptr;
    return E_FAIL;
  }
}

// If building the text throws, the previous text stays in place, so nothing escapes the noexcept.
void TErrorTextKeeper::Remember(const std::exception& error) noexcept {
  try {
    FLastErrorText = ExceptionText(error);
  } catch (...) {
  }
}

void TErrorTextKeeper::RememberUnknown() noexcept {
  try {
    FLastErrorText = QStringLiteral("Unknown error");
  } catch (...) {
  }
}
