/*
 * Keeps the certificates of a PEM file in a memory store and checks a server's certificate against
 * them alone. The constructor decodes each BEGIN/END block and counts what the store accepts.
 * verifica builds the chain with that store as an extra source and requires the chain's root to be
 * in the store. It ignores only the untrusted-root status, then runs the SSL policy for the host
 * name. A count of zero makes every verifica fail with the constructor's message.
 */
#include "Certificati.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace scarica {

namespace {

std::wstring esadecimale(DWORD v) {
    wchar_t testo[16];
    // Eight upper-case hex digits: 255 gives "0x000000FF".
    swprintf(testo, 16, L"0x%08lX", static_cast<unsigned long>(v));
    return testo;
}

}  // namespace

AutoritaFidate::AutoritaFidate(const std::wstring& file) {
    // Opened before the file is read, so the destructor has a store to close on every path.
    m_store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
    std::ifstream in(file.c_str(), std::ios::binary);  // mingw's libstdc++ opens wide names
    if (!in) {
        m_errore = L"cannot read the certificate file";
        return;
    }
    const std::string testo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const std::string kInizio = "-----BEGIN CERTIFICATE-----";
    static const std::string kFine = "-----END CERTIFICATE-----";
    // Each block runs from a BEGIN to the first END after it; the next search starts one byte
    // later, and a BEGIN with no END ends the loop.
    for (size_t da = testo.find(kInizio); da != std::string::npos; da = testo.find(kInizio, da + 1)) {
        const size_t a = testo.find(kFine, da);
        if (a == std::string::npos) break;
        const std::string blocco = testo.substr(da, a + kFine.size() - da);
        DWORD lunghezza = 0;
        // The first call, with no buffer, gives the size and the second decodes; a block that
        // fails either call is skipped without a message.
        if (!CryptStringToBinaryA(blocco.c_str(), static_cast<DWORD>(blocco.size()), CRYPT_STRING_BASE64HEADER,
                                  nullptr, &lunghezza, nullptr, nullptr))
            continue;
        std::vector<BYTE> der(lunghezza);
        if (!CryptStringToBinaryA(blocco.c_str(), static_cast<DWORD>(blocco.size()), CRYPT_STRING_BASE64HEADER,
                                  der.data(), &lunghezza, nullptr, nullptr))
            continue;
        // With CERT_STORE_ADD_USE_EXISTING, adding a certificate already in the store still
        // succeeds, so a repeated block is counted again.
        if (CertAddEncodedCertificateToStore(m_store, X509_ASN_ENCODING, der.data(), lunghezza,
                                             CERT_STORE_ADD_USE_EXISTING, nullptr))
            ++m_quante;
    }
    if (m_quante == 0) m_errore = L"no certificate could be read from the certificate file";
}

AutoritaFidate::~AutoritaFidate() {
    if (m_store) CertCloseStore(m_store, 0);
}

bool AutoritaFidate::verifica(PCCERT_CONTEXT server, const std::wstring& host, std::wstring& motivo) const {
    if (m_quante == 0) {
        motivo = m_errore;
        return false;
    }
    CERT_CHAIN_PARA parametri{};
    parametri.cbSize = sizeof parametri;
    // The chain must allow server authentication.
    LPSTR usoServer[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    parametri.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    parametri.RequestedUsage.Usage.cUsageIdentifier = 1;
    parametri.RequestedUsage.Usage.rgpszUsageIdentifier = usoServer;
    PCCERT_CHAIN_CONTEXT catena = nullptr;
    // A null engine is the default one; m_store is searched besides the system stores, so the
    // chain can end on a certificate from the file.
    if (!CertGetCertificateChain(nullptr, server, nullptr, m_store, &parametri, 0, nullptr, &catena)) {
        motivo = L"the certificate chain cannot be built (error " + std::to_wstring(GetLastError()) + L")";
        return false;
    }
    bool valido = false;
    if (catena->cChain < 1 || catena->rgpChain[0]->cElement < 1) {
        motivo = L"empty certificate chain";
    } else {
        const CERT_SIMPLE_CHAIN* semplice = catena->rgpChain[0];
        // The last element of the first simple chain is its root.
        PCCERT_CONTEXT radice = semplice->rgpElement[semplice->cElement - 1]->pCertContext;
        // The root must be one of the file's certificates; the store of Windows does not count.
        PCCERT_CONTEXT trovato = CertFindCertificateInStore(m_store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING,
                                                            radice, nullptr);
        // The file's root is not in the store of Windows, so "untrusted root" is expected;
        // every other fault of the chain (time, signature, usage, partial chain) is not.
        const DWORD altriDifetti = catena->TrustStatus.dwErrorStatus & ~DWORD(CERT_TRUST_IS_UNTRUSTED_ROOT);
        if (!trovato) {
            motivo = L"the certificate is not issued by the given certificate authority";
        } else if (altriDifetti != 0) {
            motivo = L"the certificate chain is not valid (status " + esadecimale(altriDifetti) + L")";
        } else {
            HTTPSPolicyCallbackData ssl{};
            ssl.cbStruct = sizeof ssl;
            ssl.dwAuthType = AUTHTYPE_SERVER;
            ssl.fdwChecks = 0x00000100;  // SECURITY_FLAG_IGNORE_UNKNOWN_CA: the root was checked above
            ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
            CERT_CHAIN_POLICY_PARA politica{};
            politica.cbSize = sizeof politica;
            politica.pvExtraPolicyPara = &ssl;
            CERT_CHAIN_POLICY_STATUS stato{};
            stato.cbSize = sizeof stato;
            // False means the call itself failed; the policy's verdict is in stato.dwError.
            if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, catena, &politica, &stato)) {
                motivo = L"the certificate policy cannot be checked (error " + std::to_wstring(GetLastError()) + L")";
            } else if (stato.dwError != 0) {
                motivo = L"the certificate is not valid for " + host + L" (" + esadecimale(stato.dwError) + L")";
            } else {
                valido = true;
            }
        }
        // The found certificate and the chain are freed whichever check failed.
        if (trovato) CertFreeCertificateContext(trovato);
    }
    CertFreeCertificateChain(catena);
    return valido;
}

}  // namespace scarica
