#pragma once
#include <cstdint>
#include <istream>
#include <string>

namespace ventoria {

// The icon's file name: the text of a page's icon reference after its first "/"
// (all of it when it has none).
std::string nomeFileIcona(const std::string& riferimento);
// A plain file name: letters, digits, "_", "-" and "."; not empty, not "." or "..".
bool nomeFileSemplice(const std::string& name);
// An icon reference that may become a local file and an address: its file name is plain,
// and the part before it is made of plain names separated by "/". Pages are untrusted.
bool riferimentoIconaValido(const std::string& riferimento);

struct RegioneTrovata {
    std::string nome;   // the region's name; empty when none
    std::string mappa;  // "0." + its first three letters in upper case + ".png"; empty when none
};
// The map's file name of a region: "0." + its first three letters in upper case + ".png",
// "0.EMR.png" for "0.EMI.png"; empty for an empty name.
std::string nomeMappa(const std::string& nomeRegione);
// The region of a city code in the region table: the first line whose text before the first
// ";" equals the code; the region is the text after the last ";". Lines without ";" are
// passed over. Reads at most 64 KiB per line and 1 MiB in all.
RegioneTrovata cercaRegione(std::istream& table, const std::string& codiceCitta);

// The panel colour for a count of clicks (1 to 11; 11 is the button face).
uint32_t coloreContaColore(int16_t conta);

}  // namespace ventoria
