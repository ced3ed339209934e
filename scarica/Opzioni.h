#pragma once
// The downloader's command line and the local names it derives from an address.
// Pure functions: no Windows calls, so that they read the same on every compiler.
#include <optional>
#include <string>
#include <vector>

namespace scarica {

// Exit statuses, the ones GNU Wget documents: the program's callers read them.
enum Esito : int {
    kOk = 0,
    kGenerico = 1,
    kSintassi = 2,
    kFile = 3,
    kRete = 4,
    kCertificato = 5,
    kAutenticazione = 6,
    kProtocollo = 7,
    kRispostaErrore = 8,
};

struct Opzioni {
    std::wstring url;
    std::optional<std::wstring> output;  // -O F, --output-document=F
    std::optional<std::wstring> ca;      // --ca-certificate=F
};

struct Analisi {
    std::optional<Opzioni> opzioni;  // set when the line is accepted
    int esito = kOk;                 // otherwise the exit status
    std::wstring messaggio;          // and what to tell on stderr
};

// Reads the arguments after the program name. Accepted: one address, "-O F" ("-OF"),
// "--output-document=F" ("--output-document F"), "--ca-certificate=F" ("--ca-certificate F"),
// and "--" before an address that starts with '-'; a repeated option keeps its last value.
// An unknown option or a missing value is status 2, no address status 1, as with GNU Wget.
Analisi analizza(const std::vector<std::wstring>& argomenti);

// The local name for an address saved without an output option, the way GNU Wget names it
// on Windows: the last path segment with its %XX escapes decoded (as UTF-8 when the bytes
// are valid UTF-8, otherwise left escaped), the query joined with '@', the characters
// \ | / : ? " * < > and controls written as %XX; "index.html" when the segment is empty.
std::wstring nomeLocale(const std::wstring& url);

// An address with its scheme: one without "scheme://" is taken as http, as GNU Wget does.
std::wstring conSchema(const std::wstring& url);

// The address a Location value points to, read against the address that answered.
std::wstring risolvi(const std::wstring& base, const std::wstring& location);

}  // namespace scarica
