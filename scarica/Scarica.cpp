// Ventoria's downloader for Windows: fetches one HTTP or HTTPS address into a file with
// WinHTTP. It takes the command line the program gives GNU Wget on Linux (an address,
// "-O F" / "--output-document=F", "--ca-certificate=F") and ends with GNU Wget's statuses.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Certificati.h"
#include "Opzioni.h"

namespace scarica {

namespace {

// Each wait never gets more than this, nor more than what is left of kTuttoMs: restante() takes
// the smaller, so with 25 s of the whole run left a step gets 25,000 ms.
constexpr uint64_t kPassoMs = 60'000;             // each step: resolve, connect, send, every read
constexpr uint64_t kTuttoMs = 15 * 60'000;         // the whole download, redirects included
// 64 MiB, that is 67,108,864 bytes. It is checked twice: against Content-Length before any file is
// made, and against the bytes counted while reading.
constexpr uint64_t kDimensioneMassima = 64ull << 20;
constexpr int kRedirezioniMassime = 20;            // as many as GNU Wget follows

// Messages go to stderr: as UTF-16 to a console, as UTF-8 to a file or a pipe.
void avviso(const std::wstring& testo) {
    const std::wstring riga = testo + L"\n";
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
    DWORD modo = 0, scritti = 0;
    // GetConsoleMode succeeds only for a console handle, which takes UTF-16 text as it is. A
    // redirected handle makes it fail, and the text falls through to the UTF-8 path.
    if (GetConsoleMode(h, &modo)) {
        WriteConsoleW(h, riga.c_str(), static_cast<DWORD>(riga.size()), &scritti, nullptr);
        return;
    }
    // The conversion takes two passes. The first, with no buffer, returns the number of UTF-8
    // bytes needed; the second fills a string of exactly that size. The length is passed
    // explicitly, so no terminating zero is converted or written.
    const int n = WideCharToMultiByte(CP_UTF8, 0, riga.c_str(), static_cast<int>(riga.size()), nullptr, 0, nullptr, nullptr);
    std::string byte(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, riga.c_str(), static_cast<int>(riga.size()), byte.data(), n, nullptr, nullptr);
    WriteFile(h, byte.data(), static_cast<DWORD>(byte.size()), &scritti, nullptr);
}

// Builds "text (code)" for a Windows or WinHTTP error. With both FROM_HMODULE and FROM_SYSTEM,
// winhttp.dll's message table is searched as well as the system's, so WinHTTP's own codes get text
// too. Trailing newlines, dots and blanks are cut: "Access is denied.\r\n" for 5 gives "Access is
// denied (5)". A code with no text gives "error (code)".
std::wstring descrizione(DWORD errore) {
    wchar_t* testo = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             GetModuleHandleW(L"winhttp.dll"), errore, 0, reinterpret_cast<LPWSTR>(&testo), 0, nullptr);
    std::wstring r = n ? std::wstring(testo, n) : L"";
    // ALLOCATE_BUFFER makes FormatMessageW allocate the text itself, so the text is released with
    // LocalFree once it has been copied.
    if (testo) LocalFree(testo);
    while (!r.empty() && (r.back() == L'\n' || r.back() == L'\r' || r.back() == L'.' || r.back() == L' ')) r.pop_back();
    return (r.empty() ? L"error" : r) + L" (" + std::to_wstring(errore) + L")";
}

// Owns one WinHTTP handle and closes it at scope exit; copying is deleted so that no handle is
// closed twice. In passo the request is declared after the connection, so the request is closed
// first, and the session in esegui outlives every request.
struct Maniglia {
    HINTERNET h = nullptr;
    explicit Maniglia(HINTERNET valore) : h(valore) {}
    ~Maniglia() { if (h) WinHttpCloseHandle(h); }
    Maniglia(const Maniglia&) = delete;
    Maniglia& operator=(const Maniglia&) = delete;
    explicit operator bool() const { return h != nullptr; }
};

// Any attributes count, so a folder with the same name is treated as taken too.
bool esiste(const std::wstring& file) { return GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES; }

// GNU Wget never overwrites a file it names itself: "name", then "name.1", "name.2", ...
std::wstring nomeLibero(const std::wstring& nome) {
    // The loop ends at the first free number: with "x" and "x.1" present, "x.2" is returned.
    if (!esiste(nome)) return nome;
    for (int i = 1;; ++i) {
        std::wstring altro = nome + L"." + std::to_wstring(i);
        if (!esiste(altro)) return altro;
    }
}

// The body goes to "target.part", marked for deletion while it is written: a download that
// fails, or a process that is terminated, leaves nothing behind. Only a whole body is kept,
// and it takes the target's name in one rename.
class FileParziale {
public:
    // Only the two names are set here; nothing exists on disk until apri().
    explicit FileParziale(std::wstring target) : m_target(std::move(target)), m_parte(m_target + L".part") {}
    ~FileParziale() { scarta(); }

    // CREATE_ALWAYS empties a ".part" file left from before. DELETE access is what
    // FileDispositionInfo requires. If setting the disposition fails, the file is still written,
    // and scarta() deletes it by name instead.
    bool apri() {
        m_h = CreateFileW(m_parte.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_h == INVALID_HANDLE_VALUE) return false;
        FILE_DISPOSITION_INFO d{TRUE};
        m_eliminaAllaChiusura = SetFileInformationByHandle(m_h, FileDispositionInfo, &d, sizeof d);
        return true;
    }
    bool scrivi(const void* dati, DWORD n) {
        DWORD scritti = 0;
        // A partial write counts as a failure, so a short file is reported as a write error.
        return WriteFile(m_h, dati, n, &scritti, nullptr) && scritti == n;
    }
    // Keeps the file under the target's name; false (with GetLastError) when it cannot.
    bool conserva() {
        // The delete-on-close mark must be cleared before the handle is closed, or closing it
        // would delete the finished body.
        if (m_eliminaAllaChiusura) {
            FILE_DISPOSITION_INFO d{FALSE};
            if (!SetFileInformationByHandle(m_h, FileDispositionInfo, &d, sizeof d)) return false;
            m_eliminaAllaChiusura = false;
        }
        // The data is flushed before the rename, and MOVEFILE_WRITE_THROUGH makes the move itself
        // finish on disk before it returns.
        if (!FlushFileBuffers(m_h)) return false;
        CloseHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
        // REPLACE_EXISTING lets the rename take the place of the empty file esegui made for "-O",
        // or of an older file.
        if (!MoveFileExW(m_parte.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            // The code is saved across DeleteFileW, which may change it, so the caller's message
            // describes the failed rename.
            const DWORD e = GetLastError();
            DeleteFileW(m_parte.c_str());
            SetLastError(e);
            return false;
        }
        return true;
    }
    const std::wstring& parte() const { return m_parte; }

private:
    // Runs from the destructor on every early return. With the mark set, closing the handle
    // deletes the file. Without it (never set, or cleared by a conserva whose flush then failed)
    // the file is deleted by name. After a successful conserva the handle is already invalid and
    // nothing happens.
    void scarta() {
        if (m_h == INVALID_HANDLE_VALUE) return;
        CloseHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
        if (!m_eliminaAllaChiusura) DeleteFileW(m_parte.c_str());
    }

    std::wstring m_target;
    std::wstring m_parte;
    HANDLE m_h = INVALID_HANDLE_VALUE;
    // True only while the handle carries the delete-on-close mark; it tells scarta whether closing
    // alone removes the file.
    bool m_eliminaAllaChiusura = false;
};

// One download run. It holds the options, the optional CA list and a single deadline shared by
// every request, so redirects draw on the same 15 minutes as the body.
class Scaricamento {
public:
    // The deadline is fixed here, so the time spent loading the CA file and creating the output
    // file counts toward it.
    explicit Scaricamento(Opzioni o) : m_o(std::move(o)), m_fine(GetTickCount64() + kTuttoMs) {}

    int esegui() {
        if (m_o.ca) {
            // A CA file that reports an error is announced, but m_ca stays set. Secure requests
            // are therefore still checked against it.
            m_ca.emplace(*m_o.ca);
            if (!m_ca->errore().empty()) avviso(L"ERROR: " + *m_o.ca + L": " + m_ca->errore() + L".");
        }
        // As GNU Wget does, the named output file is made empty before anything is fetched:
        // after a failure it is there and empty. One that cannot be made ends the run at once
        // with GNU Wget's status for it, 1 (3 is for a file that fails once the body arrives).
        if (m_o.output) {
            HANDLE h = CreateFileW(m_o.output->c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE) {
                avviso(*m_o.output + L": " + descrizione(GetLastError()));
                return kGenerico;
            }
            CloseHandle(h);
        }
        // One session serves the whole redirect chain; each hop opens its own connection and
        // request on it.
        Maniglia sessione(WinHttpOpen(L"Ventoria-scarica/1.0", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, 0));
        if (!sessione) {
            avviso(L"ERROR: WinHTTP cannot start: " + descrizione(GetLastError()));
            return kGenerico;
        }
        // conSchema is applied only to the address from the command line; redirect targets come
        // from risolvi and are used as they are.
        std::wstring url = conSchema(m_o.url);
        for (int redirezioni = 0;; ++redirezioni) {
            std::optional<std::wstring> prossimo;
            // A hop's status is returned only when no redirect was found. A redirect's kOk is
            // discarded and the loop goes on.
            const int esito = passo(sessione.h, url, prossimo);
            if (!prossimo) return esito;
            // With the limit at 20, up to 21 requests may run: the 20th redirect is still
            // followed, and a redirect in the 21st answer ends the run.
            if (redirezioni + 1 > kRedirezioniMassime) {
                avviso(std::to_wstring(kRedirezioniMassime) + L" redirections exceeded.");
                return kRispostaErrore;
            }
            url = *prossimo;
        }
    }

private:
    // Gives the time allowed for the next wait: the smaller of kPassoMs and what is left before
    // m_fine, or 0 once the deadline has passed. With 10 minutes left this is 60,000.
    DWORD restante() const {
        const uint64_t ora = GetTickCount64();
        if (ora >= m_fine) return 0;
        return static_cast<DWORD>(std::min(kPassoMs, m_fine - ora));
    }

    // Reports the whole-run limit (kTuttoMs / 60,000 gives 15) and returns the network status, the
    // same one a failed connection gives.
    int scaduto() const {
        avviso(L"ERROR: the download did not end within " + std::to_wstring(kTuttoMs / 60'000) + L" minutes.");
        return kRete;
    }

    // One request: the answer's status, or the next address in prossimo for a redirect.
    int passo(HINTERNET sessione, const std::wstring& url, std::optional<std::wstring>& prossimo) {
        // Nonzero lengths with null pointers make WinHttpCrackUrl point into url instead of
        // copying, so each part below is built from its pointer and its length.
        URL_COMPONENTS parti{};
        parti.dwStructSize = sizeof parti;
        parti.dwSchemeLength = parti.dwHostNameLength = parti.dwUrlPathLength = parti.dwExtraInfoLength = DWORD(-1);
        if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parti)) {
            const DWORD e = GetLastError();
            // An unknown scheme is told apart from other parse failures in the message, but both
            // end the run with the generic status, including for a redirect to a bad address.
            avviso(url + (e == ERROR_WINHTTP_UNRECOGNIZED_SCHEME ? L": Unsupported scheme." : L": Invalid URL."));
            return kGenerico;
        }
        const std::wstring host(parti.lpszHostName ? parti.lpszHostName : L"", parti.dwHostNameLength);
        if (host.empty()) {
            avviso(url + L": Invalid host name.");
            return kGenerico;
        }
        std::wstring oggetto(parti.lpszUrlPath ? parti.lpszUrlPath : L"", parti.dwUrlPathLength);
        oggetto += std::wstring(parti.lpszExtraInfo ? parti.lpszExtraInfo : L"", parti.dwExtraInfoLength);
        // The fragment is never sent: "/a?b#c" becomes "/a?b". When there is no '#', find returns
        // npos and substr keeps the whole string.
        oggetto = oggetto.substr(0, oggetto.find(L'#'));
        if (oggetto.empty() || oggetto[0] != L'/') oggetto = L"/" + oggetto;
        const bool sicuro = parti.nScheme == INTERNET_SCHEME_HTTPS;
        // Used only in messages, for example "h:443" for HTTPS with no port given; nPort holds the
        // scheme's default when the address has none.
        const std::wstring dove = host + L":" + std::to_wstring(parti.nPort);

        // Printed before connecting, so every hop of a chain shows on stderr.
        avviso(L"--  " + url);
        Maniglia connessione(WinHttpConnect(sessione, host.c_str(), parti.nPort, 0));
        if (!connessione) return erroreRete(GetLastError(), dove);
        LPCWSTR accetta[] = {L"*/*", nullptr};
        Maniglia richiesta(WinHttpOpenRequest(connessione.h, L"GET", oggetto.c_str(), nullptr, WINHTTP_NO_REFERER,
                                              accetta, sicuro ? WINHTTP_FLAG_SECURE : 0));
        if (!richiesta) return erroreRete(GetLastError(), dove);
        // Redirects are followed here, one request at a time, so that every server is checked.
        DWORD senza = WINHTTP_DISABLE_REDIRECTS;
        WinHttpSetOption(richiesta.h, WINHTTP_OPTION_DISABLE_FEATURE, &senza, sizeof senza);
        // This is done only with a CA file. Without one, WinHTTP checks against the Windows
        // certificate store, and any fault arrives as a send or receive error that erroreRete
        // maps.
        if (sicuro && m_ca) {
            // The CA file's root is unknown to Windows: WinHTTP lets it through, and the
            // certificate is checked against the file below, before any of the body is read.
            DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
            if (!WinHttpSetOption(richiesta.h, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags)) {
                avviso(L"ERROR: the certificate check cannot be set up: " + descrizione(GetLastError()));
                return kCertificato;
            }
        }
        // The same limit is used for resolve, connect, send and receive. A deadline that has
        // already passed ends the run before anything is sent.
        DWORD limite = restante();
        if (limite == 0) return scaduto();
        WinHttpSetTimeouts(richiesta.h, static_cast<int>(limite), static_cast<int>(limite), static_cast<int>(limite),
                           static_cast<int>(limite));
        // "identity" asks for an unencoded body, so the bytes read match Content-Length and are
        // the file itself. A length of DWORD(-1) makes WinHTTP measure the null-terminated string.
        const wchar_t* intestazioni = L"Accept-Encoding: identity\r\n";
        if (!WinHttpSendRequest(richiesta.h, intestazioni, DWORD(-1), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
            !WinHttpReceiveResponse(richiesta.h, nullptr)) {
            const DWORD e = GetLastError();
            // A failure that happens after the deadline is reported as the whole-run time limit
            // rather than as the step's own error.
            return restante() == 0 ? scaduto() : erroreRete(e, dove);
        }
        // The headers have arrived but no body has been read yet. A certificate the CA file does
        // not accept stops the run before any byte is written.
        if (sicuro && m_ca) {
            PCCERT_CONTEXT certificato = nullptr;
            // The option yields a certificate context pointer, so the output buffer is the pointer
            // variable itself. The context is freed whatever verifica returns.
            DWORD lunghezza = sizeof certificato;
            // This stays the reason when the query fails or gives no context; verifica may replace
            // it.
            std::wstring motivo = L"the server sent no certificate";
            bool valido = false;
            if (WinHttpQueryOption(richiesta.h, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificato, &lunghezza) &&
                certificato) {
                valido = m_ca->verifica(certificato, host, motivo);
                CertFreeCertificateContext(certificato);
            }
            if (!valido) {
                avviso(L"ERROR: cannot verify " + host + L"'s certificate: " + motivo + L".");
                return kCertificato;
            }
        }
        // QUERY_FLAG_NUMBER returns the code as a DWORD rather than as text.
        DWORD stato = 0, n = sizeof stato;
        if (!WinHttpQueryHeaders(richiesta.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &stato, &n, WINHTTP_NO_HEADER_INDEX)) {
            avviso(L"ERROR: the answer has no status.");
            return kProtocollo;
        }
        const std::wstring testoStato = intestazione(richiesta.h, WINHTTP_QUERY_STATUS_TEXT).value_or(L"");
        avviso(L"HTTP request sent, awaiting response... " + std::to_wstring(stato) + L" " + testoStato);

        // Each of these five codes is followed with a new GET, and the body of the redirect answer
        // is never read.
        if (stato == 301 || stato == 302 || stato == 303 || stato == 307 || stato == 308) {
            const std::optional<std::wstring> location = intestazione(richiesta.h, WINHTTP_QUERY_LOCATION);
            if (!location || location->empty()) {
                avviso(L"ERROR: Redirection (" + std::to_wstring(stato) + L") without location.");
                return kRispostaErrore;
            }
            // A relative Location is resolved against this hop's address, not against the first
            // address.
            prossimo = risolvi(url, *location);
            avviso(L"Location: " + *prossimo + L" [following]");
            return kOk;
        }
        // No credentials are ever sent, so a request for them, from the server (401) or from a
        // proxy (407), ends the run.
        if (stato == 401 || stato == 407) {
            avviso(L"Username/Password Authentication Failed.");
            return kAutenticazione;
        }
        // Any other code outside 200–299, such as 304 or 404, is an error.
        if (stato < 200 || stato >= 300) {
            avviso(L"ERROR " + std::to_wstring(stato) + L": " + testoStato + L".");
            return kRispostaErrore;
        }
        return corpo(richiesta.h);
    }

    // Saves the body of a 2xx answer and returns the run's final status. Every return before
    // conserva() leaves FileParziale to delete the ".part" file.
    int corpo(HINTERNET richiesta) {
        std::optional<uint64_t> attesi;
        if (const auto cl = intestazione(richiesta, WINHTTP_QUERY_CONTENT_LENGTH)) {
            try {
                // stoull skips leading blanks and stops at the first non-digit, so "12x" reads as
                // 12. Text with no leading digit, or a number too large for 64 bits, throws and
                // yields the protocol status.
                attesi = std::stoull(*cl);
            } catch (const std::exception&) {
                avviso(L"ERROR: the answer's length is not a number: " + *cl);
                return kProtocollo;
            }
        }
        // The answer is refused on the header alone, before a file is made: a Content-Length of
        // 100 MiB leaves nothing on disk except an empty "-O" file.
        if (attesi && *attesi > kDimensioneMassima) {
            avviso(L"ERROR: the file is larger than " + std::to_wstring(kDimensioneMassima >> 20) + L" MiB (" +
                   std::to_wstring(*attesi) + L" bytes).");
            return kGenerico;
        }
        // The name is chosen only now, after the status checks, so a failing answer leaves no
        // derived file. It comes from the command-line address, not from the last redirect.
        // nomeLibero skips names already taken, while "-O" always reuses its own file.
        const std::wstring target = m_o.output ? *m_o.output : nomeLibero(nomeLocale(m_o.url));
        FileParziale file(target);
        if (!file.apri()) {
            avviso(file.parte() + L": " + descrizione(GetLastError()));
            return kFile;
        }
        std::vector<char> buffer(64 * 1024);
        uint64_t ricevuti = 0;
        for (;;) {
            DWORD limite = restante();
            if (limite == 0) return scaduto();
            // The receive timeout is reset before every read: each read gets up to 60 s, and the
            // last reads shrink to whatever remains of the deadline.
            WinHttpSetOption(richiesta, WINHTTP_OPTION_RECEIVE_TIMEOUT, &limite, sizeof limite);
            DWORD letti = 0;
            if (!WinHttpReadData(richiesta, buffer.data(), static_cast<DWORD>(buffer.size()), &letti)) {
                const DWORD e = GetLastError();
                if (restante() == 0) return scaduto();
                avviso(L"Read error at byte " + std::to_wstring(ricevuti) + L": " + descrizione(e) + L".");
                return kRete;
            }
            // Zero bytes read means the body is complete.
            if (letti == 0) break;
            ricevuti += letti;
            // The size is checked before writing, so a chunk that crosses 64 MiB is never written,
            // and an answer without Content-Length is still bounded.
            if (ricevuti > kDimensioneMassima) {
                avviso(L"ERROR: the file is larger than " + std::to_wstring(kDimensioneMassima >> 20) + L" MiB.");
                return kGenerico;
            }
            if (!file.scrivi(buffer.data(), letti)) {
                avviso(L"Cannot write to " + file.parte() + L": " + descrizione(GetLastError()) + L".");
                return kFile;
            }
        }
        // This applies only when the header was present: 1000 bytes promised and 600 read is
        // reported as a network failure.
        if (attesi && ricevuti != *attesi) {
            avviso(L"Connection closed at byte " + std::to_wstring(ricevuti) + L" of " + std::to_wstring(*attesi) +
                   L".");
            return kRete;
        }
        if (!file.conserva()) {
            avviso(L"Cannot write to " + target + L": " + descrizione(GetLastError()) + L".");
            return kFile;
        }
        avviso(L"'" + target + L"' saved [" + std::to_wstring(ricevuti) + L"]");
        return kOk;
    }

    // Uses two calls. The first, with no buffer, fails with ERROR_INSUFFICIENT_BUFFER and gives
    // the size in bytes including the terminating zero; the second fills the string and gives the
    // size without it. For "OK" that is 6 bytes, so 3 characters, then 4 bytes, resized to 2. An
    // absent header gives another error and returns nullopt.
    static std::optional<std::wstring> intestazione(HINTERNET richiesta, DWORD quale) {
        DWORD n = 0;
        WinHttpQueryHeaders(richiesta, quale, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &n,
                            WINHTTP_NO_HEADER_INDEX);
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || n == 0) return std::nullopt;
        std::wstring valore(n / sizeof(wchar_t), L'\0');
        if (!WinHttpQueryHeaders(richiesta, quale, WINHTTP_HEADER_NAME_BY_INDEX, valore.data(), &n,
                                 WINHTTP_NO_HEADER_INDEX))
            return std::nullopt;
        valore.resize(n / sizeof(wchar_t));
        return valore;
    }

    // Lookup and connect failures, and any unlisted code, give the network status; TLS faults give
    // the certificate status; malformed answers give the protocol status.
    static int erroreRete(DWORD e, const std::wstring& dove) {
        switch (e) {
            case ERROR_WINHTTP_NAME_NOT_RESOLVED:
                avviso(L"unable to resolve host address of " + dove + L": " + descrizione(e));
                return kRete;
            case ERROR_WINHTTP_CANNOT_CONNECT:
                avviso(L"Connecting to " + dove + L"... failed: " + descrizione(e) + L".");
                return kRete;
            // Certificate faults. Wine reports every one of them as the secure channel error;
            // Windows gives a secure channel error for a handshake that fails otherwise too.
            case ERROR_WINHTTP_SECURE_FAILURE:
            case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
            case ERROR_WINHTTP_SECURE_INVALID_CA:
            case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
            case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
            case ERROR_WINHTTP_SECURE_INVALID_CERT:
            case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
            case ERROR_WINHTTP_SECURE_CERT_REVOKED:
            case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
                avviso(L"ERROR: cannot verify the certificate of " + dove + L": " + descrizione(e) + L".");
                return kCertificato;
            case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            case ERROR_WINHTTP_HEADER_NOT_FOUND:
            case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
                avviso(L"ERROR: " + dove + L" sent an answer that is not HTTP: " + descrizione(e) + L".");
                return kProtocollo;
            default:
                avviso(L"ERROR: " + dove + L": " + descrizione(e) + L".");
                return kRete;
        }
    }

    Opzioni m_o;
    uint64_t m_fine;
    std::optional<AutoritaFidate> m_ca;
};

// Strips the path and a ".exe" in any case, so "C:\tools\wget.EXE" gives "wget". A null argv[0]
// also gives "wget"; a name that is only ".exe" is kept as it is.
std::wstring nomeProgramma(const wchar_t* argv0) {
    std::wstring nome = argv0 ? argv0 : L"wget";
    if (const size_t barra = nome.find_last_of(L"\\/"); barra != std::wstring::npos) nome = nome.substr(barra + 1);
    if (nome.size() > 4 && _wcsicmp(nome.c_str() + nome.size() - 4, L".exe") == 0) nome.resize(nome.size() - 4);
    return nome;
}

}  // namespace

}  // namespace scarica

int wmain(int argc, wchar_t** argv) {
    using namespace scarica;
    const std::vector<std::wstring> argomenti(argv + 1, argv + argc);
    Analisi analisi = analizza(argomenti);
    if (!analisi.opzioni) {
        const std::wstring nome = nomeProgramma(argc > 0 ? argv[0] : nullptr);
        avviso(nome + L": " + analisi.messaggio);
        avviso(L"Usage: " + nome + L" [-O FILE | --output-document=FILE] [--ca-certificate=FILE] URL");
        return analisi.esito;
    }
    // The options are moved into the download, whose status becomes the process's exit status.
    return Scaricamento(std::move(*analisi.opzioni)).esegui();
}
