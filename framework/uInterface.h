// The binary conventions every module shares: a COM-style reference-counted base
// interface found by GUID, 32-bit statuses, and length-prefixed UTF-16 strings that any
// module may free. Modules built separately agree on nothing else.
#pragma once

#include <QString>
#include <cstdint>
#include <utility>

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr bool Succeeded(HRESULT status) { return status >= 0; }

struct TGUID {
  std::uint32_t D1;
  std::uint16_t D2;
  std::uint16_t D3;
  std::uint8_t D4[8];

  // From the registry form "{59DD6D66-932D-4801-8DEC-15B1AC767A0E}", at compile time.
  static constexpr TGUID Parse(const char* text) {
    TGUID guid{};
    int position = 1;  // after "{"
    auto hex = [&](int digits) {
      std::uint32_t value = 0;
      for (int i = 0; i < digits; ++i, ++position) {
        if (text[position] == '-') ++position;
        const char c = text[position];
        value = value * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
      }
      return value;
    };
    guid.D1 = hex(8);
    guid.D2 = static_cast<std::uint16_t>(hex(4));
    guid.D3 = static_cast<std::uint16_t>(hex(4));
    for (auto& byte : guid.D4) byte = static_cast<std::uint8_t>(hex(2));
    return guid;
  }
  friend constexpr bool operator==(const TGUID& a, const TGUID& b) {
    if (a.D1 != b.D1 || a.D2 != b.D2 || a.D3 != b.D3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.D4[i] != b.D4[i]) return false;
    return true;
  }
};

// The reference-counted base of every contract interface. Slot order is the binary
// contract: QueryInterface, AddRef, Release.
struct IInterface {
  static constexpr TGUID IID = TGUID::Parse("{00000000-0000-0000-C000-000000000046}");
  virtual HRESULT QueryInterface(const TGUID& iid, void** object) noexcept = 0;
  virtual std::uint32_t AddRef() noexcept = 0;
  virtual std::uint32_t Release() noexcept = 0;

protected:
  ~IInterface() = default;
};

// Extra interface of every object that implements contract operations: the text of the
// last failure it returned, so the caller can raise it with a useful message.
struct IErrorText : IInterface {
  static constexpr TGUID IID = TGUID::Parse("{3E1F5C2A-8B64-4D1F-9A57-6C0B2E9D4F10}");
  virtual HRESULT GetLastErrorText(char16_t** text) noexcept = 0;

protected:
  ~IErrorText() = default;
};

// Wide strings that cross a module boundary: a 32-bit byte length, the UTF-16 text and a
// terminating zero, allocated from the one process heap so any module can free them.
// A null pointer is the empty text.
using WideString = char16_t*;
WideString WideStringAlloc(const QString& text);
void WideStringFree(WideString text) noexcept;
std::uint32_t WideStringLength(const char16_t* text) noexcept;  // in characters
QString WideStringToQString(const char16_t* text);

// Owns a wide string received through an output argument.
class TWideStringHolder {
public:
  TWideStringHolder() = default;
  ~TWideStringHolder() { WideStringFree(FText); }
  TWideStringHolder(const TWideStringHolder&) = delete;
  TWideStringHolder& operator=(const TWideStringHolder&) = delete;
  char16_t** Out() {
    WideStringFree(FText);
    FText = nullptr;
    return &FText;
  }
  QString Text() const { return WideStringToQString(FText); }

private:
  WideString FText = nullptr;
};

// A counted reference to an interface, released when it goes out of scope.
template <typename T>
class TIntf {
public:
  TIntf() = default;
  explicit TIntf(T* pointer, bool addRef = true) : FPointer(pointer) {
    if (FPointer && addRef) FPointer->AddRef();
  }
  TIntf(const TIntf& other) : TIntf(other.FPointer) {}
  TIntf(TIntf&& other) noexcept : FPointer(std::exchange(other.FPointer, nullptr)) {}
  TIntf& operator=(TIntf other) noexcept {
    std::swap(FPointer, other.FPointer);
    return *this;
  }
  ~TIntf() { Reset(); }

  void Reset() {
    if (FPointer) std::exchange(FPointer, nullptr)->Release();
  }
  T* Get() const { return FPointer; }
  T* operator->() const { return FPointer; }
  explicit operator bool() const { return FPointer != nullptr; }
  // For an output argument: the callee has already counted the reference.
  T** Out() {
    Reset();
    return &FPointer;
  }
  // Queries the object for another interface; an empty reference when it has none.
  template <typename U>
  TIntf<U> Query() const {
    TIntf<U> result;
    if (FPointer && !Succeeded(FPointer->QueryInterface(U::IID, reinterpret_cast<void**>(result.Out()))))
      result.Reset();
    return result;
  }

private:
  T* FPointer = nullptr;
};

// Calling side: turns a failure status of Operation on Object into EPluginCallFailed,
// with the object's own error text when it offers one.
void CheckStatus(HRESULT status, IInterface* object, const char* operation);

// Implementing side: runs one contract operation, turning any exception into E_FAIL and
// keeping its text for IErrorText. Nothing unwinds out of Guard.
class TErrorTextKeeper {
public:
  template <typename Operation>
  HRESULT Guard(Operation&& operation) noexcept {
    try {
      operation();
      return S_OK;
    } catch (const std::exception& error) {
      Remember(error);
    } catch (...) {
      RememberUnknown();
    }
    return E_FAIL;
  }
  HRESULT GetLastErrorText(char16_t** text) noexcept;

private:
  void Remember(const std::exception& error) noexcept;
  void RememberUnknown() noexcept;
  QString FLastErrorText;
};
