// ZOT_SmtpSetupRules: the one check of an SMTP server setup for every road that sets one (the control
// port's SetupSmtpServer, the web's e-mail form), so that a value is taken or refused alike, in the same
// words.
#pragma once

class ZOT_SmtpSetupRules {
public:
    static constexpr const char* BAD_SERVER = "The SMTP server host name is invalid.";
    static constexpr const char* MISSING_PASSWORD = "The SMTP user password is missing.";

    // Null when name may be stored as the server (ZOT_SmtpClient::IsValidServerName); else the refusal.
    static const char* CheckServerName(const char* name);
    // What a setup does with its password. typed: a password was given; moved: the server, port or account
    // differs from the stored ones; login: the setup logs in; stored: a password is stored. A stored password
    // serves only the server, port and account it was typed for. Null with *keepStored (the stored one
    // stays; otherwise the typed one replaces it or, with none typed, it goes), or the refusal when the setup
    // logs in and has no password for this server.
    static const char* CheckPassword(bool typed, bool moved, bool login, bool stored, bool* keepStored);
};
