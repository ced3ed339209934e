#pragma once
// The certificate authorities of a --ca-certificate file, and the check of a server's
// certificate against them alone.
#include <windows.h>
#include <wincrypt.h>

#include <string>

namespace scarica {

class AutoritaFidate {
public:
    // Reads every "-----BEGIN CERTIFICATE-----" block of the PEM file into a memory store.
    // A file that cannot be read or holds no certificate leaves the store empty, and
    // errore() says why: every check then fails, as no server can chain to nothing.
    explicit AutoritaFidate(const std::wstring& file);
    ~AutoritaFidate();
    AutoritaFidate(const AutoritaFidate&) = delete;
    AutoritaFidate& operator=(const AutoritaFidate&) = delete;

    const std::wstring& errore() const { return m_errore; }
    int quante() const { return m_quante; }

    // True when the server's certificate chains to one of the file's certificates as its root
    // and passes the SSL policy for host (name, validity, usage); otherwise false with the
    // reason in motivo.
    bool verifica(PCCERT_CONTEXT server, const std::wstring& host, std::wstring& motivo) const;

private:
    HCERTSTORE m_store = nullptr;
    int m_quante = 0;
    std::wstring m_errore;
};

}  // namespace scarica
