/*
 * Reads the downloader's arguments and derives names from addresses using string work alone.
 * analizza walks the arguments once, letting long options take a value after '=' or in the next
 * argument. nomeLocale converts the address to UTF-8 and takes the last path segment and the
 * query. parteNome percent-decodes each of them, escapes what a Windows name cannot hold and
 * converts the result back to UTF-16. risolvi joins a Location value to the address that answered.
 * The two UTF converters are written out, so no system call is needed.
 */
#include "Opzioni.h"

#include <cstdint>

namespace scarica {

namespace {

bool iniziaCon(const std::wstring& s, const std::wstring& prefisso) {
    // A string shorter than the prefix compares unequal instead of throwing.
    return s.compare(0, prefisso.size(), prefisso) == 0;
}

Analisi errore(int esito, std::wstring messaggio) {
    Analisi a;
    a.esito = esito;
    a.messaggio = std::move(messaggio);
    return a;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8(const std::wstring& w) {
    std::string s;
    for (size_t i = 0; i < w.size(); ++i) {
        uint32_t c = static_cast<uint16_t>(w[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint16_t>(w[++i]) - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (c >> 18));
            s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// Strict UTF-8 to UTF-16; nothing when the bytes are not UTF-8.
std::optional<std::wstring> daUtf8(const std::string& s) {
    std::wstring w;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        uint32_t c;
        size_t n;
        if (b < 0x80) { c = b; n = 1; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; n = 2; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; n = 3; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; n = 4; }
        else return std::nullopt;
        // A sequence cut off by the end of the string is rejected.
        if (i + n > s.size()) return std::nullopt;
        for (size_t k = 1; k < n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (t & 0x3F);
        }
        static constexpr uint32_t kMinimo[] = {0, 0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms, values past U+10FFFF and surrogates: C0 80 decodes to 0, which
        // is below the 0x80 a two-byte form needs.
        if (c < kMinimo[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        if (c >= 0x10000) {
            // Example: 0x1F600 - 0x10000 = 0xF600, giving high D800 + 0x3D = D83D and low DC00 +
            // 0x200 = DE00.
            w += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            w += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            w += static_cast<wchar_t>(c);
        }
        i += n;
    }
    return w;
}

int cifra(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decodifica(const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        // Only a '%' with two hex digits after it is decoded: "%41" gives 'A', while "%zz" or a
        // "%4" at the end stay as they are.
        if (s[i] == '%' && i + 2 < s.size() && cifra(s[i + 1]) >= 0 && cifra(s[i + 2]) >= 0) {
            r += static_cast<char>(cifra(s[i + 1]) * 16 + cifra(s[i + 2]));
            i += 2;
        } else {
            r += s[i];
        }
    }
    return r;
}

// One decoded part of a name, with the characters a Windows file name cannot hold escaped.
std::wstring parteNome(const std::string& grezza) {
    const std::string byte = decodifica(grezza);
    // Checked for the whole part: if any bytes are not UTF-8, every byte from 0x80 up is escaped,
    // not only the bad ones.
    const bool testo = daUtf8(byte).has_value();
    static const std::string kVietati = "\\|/:?\"*<>";
    static const char* kEsadecimali = "0123456789ABCDEF";
    std::string sicura;
    for (char ch : byte) {
        const auto b = static_cast<unsigned char>(ch);
        // Example: a decoded "a:b" becomes "a%3Ab".
        if (b < 32 || kVietati.find(ch) != std::string::npos || (b >= 0x80 && !testo)) {
            sicura += '%';
            sicura += kEsadecimali[b >> 4];
            sicura += kEsadecimali[b & 15];
        } else {
            sicura += ch;
        }
    }
    // sicura is always UTF-8: either the bytes were UTF-8 and only ASCII bytes were replaced, or
    // every high byte was escaped, leaving ASCII.
    return *daUtf8(sicura);
}

}  // namespace

Analisi analizza(const std::vector<std::wstring>& argomenti) {
    Opzioni o;
    std::vector<std::wstring> indirizzi;
    bool soloIndirizzi = false;
    for (size_t i = 0; i < argomenti.size(); ++i) {
        const std::wstring& a = argomenti[i];
        // An empty argument, a lone "-", anything not starting with '-' and everything after "--"
        // count as addresses.
        if (soloIndirizzi || a.empty() || a[0] != L'-' || a == L"-") {
            indirizzi.push_back(a);
            continue;
        }
        if (a == L"--") {
            soloIndirizzi = true;
            continue;
        }
        // The long options with their value after '=' or in the next argument.
        bool riconosciuta = false;
        // Both names are tried on every argument; a later match overwrites an earlier value.
        for (auto [nome, campo] : {std::pair{std::wstring(L"--output-document"), &o.output},
                                   std::pair{std::wstring(L"--ca-certificate"), &o.ca}}) {
            if (iniziaCon(a, nome + L"=")) {
                *campo = a.substr(nome.size() + 1);
                riconosciuta = true;
            } else if (a == nome) {
                if (i + 1 >= argomenti.size())
                    return errore(kSintassi, L"option '" + nome + L"' requires an argument");
                *campo = argomenti[++i];
                riconosciuta = true;
            }
        }
        if (riconosciuta) continue;
        if (iniziaCon(a, L"--")) return errore(kSintassi, L"unrecognized option '" + a + L"'");
        // a has at least two characters here, as it starts with '-' and is not "-"; the only short
        // option is -O.
        if (a[1] != L'O') return errore(kSintassi, std::wstring(L"invalid option -- '") + a[1] + L"'");
        if (a.size() > 2) {
            o.output = a.substr(2);
        } else {
            if (i + 1 >= argomenti.size()) return errore(kSintassi, L"option requires an argument -- 'O'");
            o.output = argomenti[++i];
        }
    }
    // Checked in this order: no address (1), more than one (2), then "-O -" (2).
    if (indirizzi.empty()) return errore(kGenerico, L"missing URL");
    if (indirizzi.size() > 1) return errore(kSintassi, L"only one URL is accepted");
    if (o.output && *o.output == L"-") return errore(kSintassi, L"writing to standard output is not supported");
    o.url = indirizzi[0];
    Analisi a;
    a.opzioni = std::move(o);
    return a;
}

std::wstring conSchema(const std::wstring& url) {
    const size_t fine = url.find(L"://");
    if (fine != std::wstring::npos && fine > 0 && url.find_first_of(L"/?#") > fine) return url;
    return L"http://" + url;
}

std::wstring nomeLocale(const std::wstring& url) {
    const std::string u = utf8(conSchema(url));
    // conSchema always leaves a "://", so this find cannot fail.
    std::string resto = u.substr(u.find("://") + 3);
    resto = resto.substr(0, resto.find('#'));
    // The path starts at the first '/' or '?' after the host; without either the path is empty.
    const size_t inizioPercorso = resto.find_first_of("/?");
    std::string percorso = inizioPercorso == std::string::npos ? "" : resto.substr(inizioPercorso);
    std::optional<std::string> query;
    if (const size_t q = percorso.find('?'); q != std::string::npos) {
        query = percorso.substr(q + 1);
        percorso.resize(q);
    }
    const size_t barra = percorso.rfind('/');
    const std::string segmento = barra == std::string::npos ? percorso : percorso.substr(barra + 1);
    // Example: "h/dir/a%20b.txt?x=1" gives the segment "a b.txt" and the query "x=1", so "a
    // b.txt@x=1"; "h/dir/" gives "index.html".
    std::wstring nome = segmento.empty() ? L"index.html" : parteNome(segmento);
    if (query) nome += L"@" + parteNome(*query);
    return nome;
}

std::wstring risolvi(const std::wstring& base, const std::wstring& location) {
    const size_t schema = location.find(L"://");
    if (schema != std::wstring::npos && schema > 0 && location.find_first_of(L"/?#") > schema) return location;
    // base is taken to hold "://"; finePrefisso is the index just after it.
    const size_t finePrefisso = base.find(L"://") + 3;
    if (iniziaCon(location, L"//")) return base.substr(0, finePrefisso - 2) + location;
    const size_t inizioPercorso = base.find_first_of(L"/?#", finePrefisso);
    const std::wstring origine = base.substr(0, inizioPercorso);
    std::wstring percorso = inizioPercorso == std::wstring::npos ? L"/" : base.substr(inizioPercorso);
    // The base's query and fragment are dropped.
    percorso = percorso.substr(0, percorso.find_first_of(L"?#"));
    if (percorso.empty()) percorso = L"/";
    if (location.empty()) return origine + percorso;
    if (location[0] == L'/') return origine + location;
    if (location[0] == L'?') return origine + percorso + location;
    return origine + percorso.substr(0, percorso.rfind(L'/') + 1) + location;
}

}  // namespace scarica
