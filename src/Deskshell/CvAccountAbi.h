#pragma once
// How the host meets the outside account library. The library announces itself with the
// process-wide class kCvAccountClassName, whose window-procedure field holds the address of its
// hand-over table (pointer-sized entries). Its objects are reference-counted interfaces in the
// method order below; texts cross as OLE strings, an out text or interface is the caller's to
// free or release.
#include <cstdint>

#include "platform/GlobalClasses.h"
#include "platform/OleString.h"
#include "shared/Interface.h"

inline constexpr const char* kCvAccountClassName = "corvane.cvaccount.class";

inline constexpr int kCvAccountAttachEntry = 2;
inline constexpr int kCvAccountDetachEntry = 3;
inline constexpr int kCvAccountManagerEntry = 5;

class ICvAccountManager;

extern "C" {
// Entries 2 and 3: the address of the host's root variable and the host's module handle.
using TCvAccountAttach = void (*)(void** root, void* hostModule);
// Entry 5 is the address of a cell holding this function; given the table, it answers the
// address of the library's reference to the account manager.
using TCvAccountGetManager = ICvAccountManager** (*)(void* table);
}

using platform::BSTR;

class ICvABase : public IInterface {
public:
    static constexpr TGUID IID = {0x6B0D3556, 0xFD68, 0x45F0, {0xBF, 0x21, 0xB1, 0x38, 0x02, 0x49, 0xBE, 0x17}};
    virtual void Reserved3() = 0;
    // The object as a JSON text.
    virtual void JsonText(BSTR* out) = 0;
    virtual void Reserved5() = 0;

protected:
    ~ICvABase() = default;
};

class ICvAUser : public ICvABase {
public:
    static constexpr TGUID IID = {0x3C1E92B7, 0x0A54, 0x4E7D, {0x9B, 0x61, 0x5D, 0x27, 0xC4, 0x80, 0x1F, 0xA3}};
    virtual void Token(BSTR* out) = 0;
    virtual void AccountId(BSTR* out) = 0;
    virtual void Reserved8() = 0;
    virtual void Reserved9() = 0;
    virtual void Reserved10() = 0;
    virtual void Reserved11() = 0;
    virtual void Reserved12() = 0;
    virtual void Reserved13() = 0;
    virtual void Reserved14() = 0;
    virtual void Refresh(std::int32_t* result) = 0;

protected:
    ~ICvAUser() = default;
};

class ICvAError : public ICvABase {
public:
    static constexpr TGUID IID = {0x8E45D0A2, 0x6F13, 0x4B9C, {0xA7, 0x0E, 0x12, 0xD9, 0x5B, 0x36, 0xC8, 0x4F}};
    virtual void Reserved6() = 0;
    virtual void Message(BSTR* out) = 0;

protected:
    ~ICvAError() = default;
};

class ICvALoginManager : public ICvABase {
public:
    static constexpr TGUID IID = {0xF89769DF, 0x2D23, 0x4BB7, {0x92, 0x21, 0x29, 0xD8, 0x93, 0xEA, 0xFF, 0x65}};
    virtual void Reserved6() = 0;
    virtual bool LoggedIn() = 0;
    // Null when nobody is logged in.
    virtual void CurrentUser(ICvAUser** out) = 0;
    virtual void Reserved9() = 0;
    virtual void Reserved10() = 0;
    virtual void Reserved11() = 0;
    virtual void Reserved12() = 0;
    virtual void SetAppId(BSTR appId) = 0;
    // Null logs out.
    virtual void SetCurrentUser(ICvAUser* user) = 0;
    virtual void Reserved15() = 0;
    virtual void Reserved16() = 0;

protected:
    ~ICvALoginManager() = default;
};

class ICvAccountManager : public IInterface {
public:
    static constexpr TGUID IID = {0x51A7F3C0, 0x9D2E, 0x4C68, {0x8B, 0x14, 0xE0, 0x6A, 0x3F, 0x72, 0xD5, 0x91}};
    virtual void Reserved3() = 0;
    virtual void Reserved4() = 0;
    virtual void Reserved5() = 0;
    virtual void Reserved6() = 0;
    virtual void Reserved7() = 0;
    virtual void Reserved8() = 0;
    virtual void Reserved9() = 0;
    virtual void LoginManager(ICvALoginManager** out) = 0;
    virtual void Reserved11() = 0;
    virtual void Initialise(BSTR appId, BSTR productKey, BSTR host) = 0;
    virtual void Reserved13() = 0;
    virtual void Reserved14() = 0;
    virtual void Reserved15() = 0;
    virtual void Reserved16() = 0;
    // On success *user is set; otherwise *error carries the message.
    virtual void Login(BSTR loginName, BSTR password, ICvAError** error, ICvAUser** user) = 0;
    virtual void Reserved18() = 0;
    virtual void Reserved19() = 0;
    // *user stays null when the text is not accepted.
    virtual void UserFromJson(BSTR json, ICvAUser** user) = 0;

protected:
    ~ICvAccountManager() = default;
};
