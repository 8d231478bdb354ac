#pragma once

#include "net/FtpClient.h"

#include <QString>

#include <functional>
#include <optional>

// Where the password of an FTP session comes from, the same for the transfer window and the command
// line: the variable QUELVARIS_FTP_SENHA when it is set, else the system's credential store, else
// the user through a prompt (the command line has none). No widgets: the window passes its dialog
// in as the prompt. Call from a thread with an event loop, as the credential store needs.
namespace FtpPassword {

inline constexpr char kEnvironmentVariable[] = "QUELVARIS_FTP_SENHA";

struct Typed
{
    QString password;
    bool remember = false; // keep it in the credential store for the next time
};

// Asks the user for the password of these settings; canRemember tells whether a credential store
// works, so that keeping it can be offered. Empty when the user gave up.
using Prompt = std::function<std::optional<Typed>(const FtpSettings& settings, bool canRemember)>;

enum class Source
{
    None, // no password: the user gave up, or nothing could give one
    Environment,
    Store,
    Prompt
};

struct Resolution
{
    Source source = Source::None;
    QString missing; // with no prompt and nothing stored: what to do, for the command line
    QString warning; // a typed password the store could not keep; the session goes on with it
    bool found() const { return source != Source::None; }
};

// Fills settings.password and says where it came from; the settings are left as they were when no
// password was found.
Resolution resolve(FtpSettings& settings, const Prompt& prompt = {});

} // namespace FtpPassword
