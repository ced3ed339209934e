/*
 * Drives the forecast page parser end to end through a throwaway program folder. Each case writes
 * a forecast page and, optionally, a sea page, runs elaboraPagine at a fixed day and a chosen
 * hour, and checks the outcome, the record, the display panel and which page files remain. Riga
 * builds a one-row page whose cells can be swapped one at a time, so the cleaning and error cases
 * change only the cell under test. The ForecastParserTables tests call the row-acceptance,
 * hour-cell and rounding helpers directly, without files.
 */
#include <functional>
#include <optional>

#include "main/forecast/ForecastParser.h"
#include "main/forecast/ForecastRun.h"
#include "main/forecast/PageText.h"
#include "platform/Error.h"
#include "tests/main/forecast/ForecastTestSupport.h"

namespace ventoria {
namespace {

using testing::ProgramFolderTest;
using Stato = EsitoElaborazione::Stato;

// Everything one elaboraPagine call leaves behind: its outcome, the filled record and panel, and
// the step description it set, which the error tests compare with the step stored in the outcome.
struct Risultato {
    EsitoElaborazione esito;
    ForecastRecord record;
    ForecastDisplay display;
    std::string DescrFase;
};

// One forecast row at 10, accepted at 10:xx with OraSolare 1; each line can be changed.
struct Riga {
    std::string ora = "<td>10</td>";
    std::string icona = "<td><img src=\"ico/4.png\" alt=\"\" /></td>";
    std::string cielo = "<td>nuvoloso</td>";
    std::string temp = "<td class=\"temp\">11.7&nbsp;&deg;C</td>";
    std::string vento = "<td>NW 15&nbsp;km/h<br>moderato</td>";
    std::string vis = "<td>10Km<br>buona</td>";
    std::string umid = "<td class=\"umid\">70&nbsp;%</td>";

    // Lays the cells out in page order (hour, icon, sky, temperature, wind, a fixed rain cell,
    // visibility, humidity) after the hour:begin marker, and ends every line with CR LF through
    // joinLines, the last line included.
    std::string pagina() const {
        return testing::joinLines({"<table>", "<!-- hour:begin -->", "<tr>", ora, icona, cielo, temp, vento,
                                   "<td>0&nbsp;mm</td>", vis, umid, "</tr>", "</table>"},
                                  "\r\n");
    }
};

class ForecastParserTest : public ProgramFolderTest {
protected:
    // Writes the pages under the names the run reads, filemeteo.txt and filemare.txt. With no sea
    // text no sea file is written, so the run meets a missing sea page unless an earlier case in
    // the same test left one. The clock is fixed at minute 20 of the given hour, and the page is
    // never flagged as empty.
    Risultato parse(const std::string& meteo, const std::optional<std::string>& mare, int ora,
                    int16_t OraSolare, int16_t DirezioneVento = 1) {
        write("filemeteo.txt", meteo);
        if (mare) write("filemare.txt", *mare);
        Risultato r;
        LocalDateTime adesso;
        adesso.year = 2024, adesso.month = 5, adesso.day = 14, adesso.hour = ora, adesso.minute = 20;
        // The record and panel go through DaRilevare before elaboraPagine receives them, as the
        // run tests also do.
        DaRilevare(r.display, r.record);
        r.esito =
            elaboraPagine(m_dir, adesso, OraSolare, DirezioneVento, false, r.record, r.display, r.DescrFase);
        return r;
    }
    // Uses hour 10 with OraSolare 1 against the standard-time sea fixture, whose row at that hour
    // yields the sea icon mare/10.png. DirezioneVento 0 changes the wind wording from direzione to
    // provenienza.
    Risultato parseRiga(const Riga& riga, int16_t DirezioneVento = 1) {
        return parse(riga.pagina(), fixture("mare_solare.txt"), 10, 1, DirezioneVento);
    }
    // Expected step text for reading a page file. For example, fase("filemare.txt", "mare") gives
    // "Lettura file <folder>/filemare.txt e lettura mare".
    std::string fase(const char* pagina, const char* lettura) const {
        return "Lettura file " + (m_dir / pagina).string() + " e lettura " + lettura;
    }
};

// Each case pairs a page fixture and a sea fixture with their OraSolare and an hour, and names the
// rows that must be chosen by their temperature and icons. Hour 22 on the standard-time pages
// picks the same rows as hour 0.
TEST_F(ForecastParserTest, TheFirstRowOfTheComingHourIsChosenOnBothPages) {
    struct Case {
        const char* meteo;
        const char* mare;
        int16_t OraSolare;
        int ora;
        const char* temp;  // identifies the forecast row
        const char* iconaCielo;
        const char* iconaMare;  // identifies the sea row
    };
    const Case cases[] = {
        {"meteo_solare.txt", "mare_solare.txt", 1, 0, "8", "ico/1.png", "mare/01.png"},
        {"meteo_solare.txt", "mare_solare.txt", 1, 3, "6", "ico/2.png", "mare/04.png"},
        {"meteo_solare.txt", "mare_solare.txt", 1, 10, "12", "ico/4.png", "mare/10.png"},
        {"meteo_solare.txt", "mare_solare.txt", 1, 12, "13", "ico/5.png", "mare/13.png"},
        {"meteo_solare.txt", "mare_solare.txt", 1, 16, "15", "ico/6.png", "mare/16.png"},
        {"meteo_solare.txt", "mare_solare.txt", 1, 17, "10", "ico/7.png", "mare/19.png"},
        {"meteo_solare.txt", "mare_solare.txt", 1, 21, "-1", "ico/8.png", "mare/22.png"},
        {"meteo_solare.txt", "mare_solare.txt", 1, 22, "8", "ico/1.png", "mare/01.png"},
        {"meteo_trioraria.txt", "mare_legale.txt", 0, 13, "0", "ico/9.png", "mare/14.png"},
        {"meteo_trioraria.txt", "mare_legale.txt", 0, 23, "1", "ico/1.png", "mare/02.png"},
        {"meteo_trioraria.txt", "mare_legale.txt", 0, 4, "4", "ico/2.png", "mare/05.png"},
        {"meteo_trioraria.txt", "mare_legale.txt", 0, 9, "-4", "ico/4.png", "mare/11.png"},
        {"meteo_trioraria.txt", "mare_solare.txt", 1, 13, "0", "ico/9.png", "mare/13.png"},
        {"meteo_legale.txt", "mare_legale.txt", 0, 23, "18", "ico/1.png", "mare/02.png"},
        {"meteo_legale.txt", "mare_legale.txt", 0, 13, "28", "ico/7.png", "mare/14.png"},
        {"meteo_legale.txt", "mare_legale.txt", 0, 6, "20", "ico/3.png", "mare/08.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.meteo) + " at " + std::to_string(c.ora) + " OraSolare " +
                     std::to_string(c.OraSolare));
        Risultato r = parse(fixture(c.meteo), fixture(c.mare), c.ora, c.OraSolare);
        EXPECT_EQ(r.esito.stato, Stato::Ok);
        EXPECT_EQ(r.record.TempAttuale, c.temp);
        EXPECT_EQ(r.record.IconaCielo, c.iconaCielo);
        EXPECT_EQ(r.record.IconaMare, c.iconaMare);
        // The wind icon takes the sea icon's file name: substr(5) drops the five characters of
        // "mare/", so "mare/10.png" becomes "vento/10.png".
        EXPECT_EQ(r.record.IconaVento, "vento/" + std::string(c.iconaMare).substr(5));
        // The panel shows the rounded temperature followed by a degree sign, e.g. "12°".
        EXPECT_EQ(r.display.LabelMeteo[1], std::string(c.temp) + "°");
        // The heading names the hour after the current one, even past 23: hour 23 gives "ore 24".
        EXPECT_EQ(r.display.LabelPrincipale4, "Previsione per le ore " + std::to_string(c.ora + 1));
        // A successful read deletes both page files.
        EXPECT_FALSE(exists("filemeteo.txt"));
        EXPECT_FALSE(exists("filemare.txt"));
    }
}

// The full record read from the standard-time fixtures at hour 10. The sky text comes out
// capitalised, the wind direction as "Est", which NomeVento with key 1 names Levante, and the
// visibility label keeps the &gt; entity as read.
TEST_F(ForecastParserTest, AWholeRowIsReadIntoTheRecordAndThePanel) {
    Risultato r = parse(fixture("meteo_solare.txt"), fixture("mare_solare.txt"), 10, 1);
    ForecastRecord atteso{
        "Nuvoloso", "12",        "70",          "Moderato, velocità 15 Km/h, direzione Est ",
        "Calmo",    "ico/4.png", "mare/10.png", "vento/10.png"};
    EXPECT_EQ(r.record, atteso);
    EXPECT_EQ(r.display.LabelMeteo[4], "Visibilità &gt;10Km: eccellente");
    EXPECT_EQ(r.display.LabelMeteo[5], "Umidità relativa: 70%");
    EXPECT_EQ(NomeVento(r.record.VentoAttuale, 1), "Levante");
}

// Splits the three-hourly fixture into lines and rejoins it with CR LF, LF and lone CR in turn.
// Each run must give the sky "Neve" and match the record of the first run, held in primo.
TEST_F(ForecastParserTest, LineEndsOfEveryKindGiveTheSameRecord) {
    std::vector<std::string> righe = testing::pageLines(fixture("meteo_trioraria.txt"));
    std::optional<ForecastRecord> primo;
    for (const char* fine : {"\r\n", "\n", "\r"}) {
        Risultato r = parse(testing::joinLines(righe, fine), fixture("mare_legale.txt"), 13, 0);
        EXPECT_EQ(r.esito.stato, Stato::Ok);
        EXPECT_EQ(r.record.CieloAttuale, "Neve");
        if (primo) {
            EXPECT_EQ(r.record, *primo);
        }
        primo = r.record;
    }
}

// Pages where no row is accepted for the hour and OraSolare. The run reports NonRilevabile and
// fills nothing; the forecast page is deleted while the sea page file stays.
TEST_F(ForecastParserTest, WithoutAnAcceptedRowNothingIsReadAndTheSeaPageStays) {
    struct Case {
        const char* meteo;
        int16_t OraSolare;
        int ora;
    };
    const Case cases[] = {
        {"meteo_senza_righe.txt", 1, 10},  // only rows at 00, 06, 12, 18 and a broken hour cell
        {"meteo_senza_righe.txt", 0, 23},
        {"meteo_legale.txt", 1, 13},  // daylight-saving rows in standard time
        {"meteo_solare.txt", 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meteo);
        Risultato r = parse(fixture(c.meteo), fixture("mare_solare.txt"), c.ora, c.OraSolare);
        EXPECT_EQ(r.esito.stato, Stato::NonRilevabile);
        EXPECT_EQ(r.record.TempAttuale, "");
        EXPECT_EQ(r.record.IconaCielo, "");
        EXPECT_EQ(r.display.LabelMeteo[4], "Visibilità non rilevabile");
        EXPECT_FALSE(exists("filemeteo.txt"));
        EXPECT_TRUE(exists("filemare.txt"));
        // Removed so that the next case starts from the same folder state.
        std::filesystem::remove(m_dir / "filemare.txt");
    }
}

// Each case edits one cell of the default row, parses the page and reads back one value through
// get. The cases with an empty change check the default row itself.
TEST_F(ForecastParserTest, CellsAreCleanedUp) {
    struct Case {
        const char* what;
        std::function<void(Riga&)> change;
        std::function<std::string(const Risultato&)> get;
        std::string expected;
    };
    auto cielo = [](const Risultato& r) { return r.record.CieloAttuale; };
    auto vento = [](const Risultato& r) { return r.record.VentoAttuale; };
    auto vis = [](const Risultato& r) { return r.display.LabelMeteo[4]; };
    // These two getters join the record value and the panel label with " | ", so one expected
    // string checks both. "--" next to an empty temperature is the panel's not-read display.
    auto umid = [](const Risultato& r) { return r.record.UmiditaAttuale + " | " + r.display.LabelMeteo[5]; };
    auto temp = [](const Risultato& r) { return r.record.TempAttuale + " | " + r.display.LabelMeteo[1]; };
    // Worked cases: "parz" expands to "Parzialmente". Text inside a div is not read, but text
    // after an opening span is. Humidity above 100 is clipped to 99, while 100 stays. 12.6 rounds
    // to 13 and -3.7 to -4. A wind cell without letters is not detectable, and one without
    // intensity keeps the leading comma. ">10Km" reads as "fino a 10Km", while the "&gt;" entity
    // is kept as written.
    const Case cases[] = {
        {"sky abbreviation", [](Riga& g) { g.cielo = "<td>parz nuvoloso</td>"; }, cielo,
         "Parzialmente nuvoloso"},
        {"empty sky", [](Riga& g) { g.cielo = "<td></td>"; }, cielo, "(non rilevabile)"},
        {"trailing blanks", [](Riga& g) { g.cielo = "<td>sereno   </td>"; }, cielo, "Sereno"},
        {"sky inside a div", [](Riga& g) { g.cielo = "<td><div>x</div></td>"; }, cielo, "(non rilevabile)"},
        {"sky after a tag", [](Riga& g) { g.cielo = "<td><span class=\"c\"> poco nuvoloso</td>"; }, cielo,
         "Poco nuvoloso"},
        {"Latin-1 sky", [](Riga& g) { g.cielo = "<td>\xE8 sereno</td>"; }, cielo, "È sereno"},
        {"UTF-8 sky", [](Riga& g) { g.cielo = "<td>\xC3\xA8 sereno</td>"; }, cielo, "È sereno"},
        {"wind", [](Riga&) {}, vento, "Moderato, velocità 15 Km/h, direzione Nord Ovest "},
        {"wind VAR", [](Riga& g) { g.vento = "<td>VAR 3&nbsp;km/h<br>calmo</td>"; }, vento,
         "Calmo, velocità 3 Km/h, direzione VAR"},
        {"wind NNW", [](Riga& g) { g.vento = "<td>NNW 40&nbsp;km/h<br>forte</td>"; }, vento,
         "Forte, velocità 40 Km/h, direzione Nord Nord Ovest "},
        {"wind without letters", [](Riga& g) { g.vento = "<td> 3&nbsp;km/h<br>calmo</td>"; }, vento,
         "(non rilevabile)"},
        {"wind without intensity", [](Riga& g) { g.vento = "<td>S 3&nbsp;km/h<br></td>"; }, vento,
         ", velocità 3 Km/h, direzione Sud "},
        {"visibility", [](Riga&) {}, vis, "Visibilità 10Km: buona"},
        {"visibility up to", [](Riga& g) { g.vis = "<td>>10Km<br>eccellente</td>"; }, vis,
         "Visibilità fino a 10Km: eccellente"},
        {"visibility entity", [](Riga& g) { g.vis = "<td>&gt;10Km<br>eccellente</td>"; }, vis,
         "Visibilità &gt;10Km: eccellente"},
        {"humidity", [](Riga&) {}, umid, "70 | Umidità relativa: 70%"},
        {"humidity 100", [](Riga& g) { g.umid = "<td class=\"umid\">100&nbsp;%</td>"; }, umid,
         "100 | Umidità relativa: 100%"},
        {"humidity 120", [](Riga& g) { g.umid = "<td class=\"umid\">120&nbsp;%</td>"; }, umid,
         "99 | Umidità relativa: 99%"},
        {"temperature", [](Riga& g) { g.temp = "<td class=\"temp\">12.6&nbsp;C</td>"; }, temp, "13 | 13°"},
        {"negative temperature", [](Riga& g) { g.temp = "<td class=\"temp\">-3.7&nbsp;C</td>"; }, temp,
         "-4 | -4°"},
        {"temperature as a div", [](Riga& g) { g.temp = "<td class=\"temp\"></div>&nbsp;C</td>"; }, temp,
         " | --"},
    };
    for (const Case& c : cases) {
        Riga riga;
        c.change(riga);
        Risultato r = parseRiga(riga);
        EXPECT_EQ(c.get(r), c.expected) << c.what;
    }
    Riga riga;
    // The same default row with DirezioneVento 0: only the word before the direction changes.
    EXPECT_EQ(parseRiga(riga, 0).record.VentoAttuale, "Moderato, velocità 15 Km/h, provenienza Nord Ovest ");
}

// Rows that stop being readable part way. Which fields stay empty, and whether the sea page was
// read, show how far the reading went.
TEST_F(ForecastParserTest, ARowWithoutTemperatureOrSkyCellYieldsNoForecast) {
    Riga senzaTemp;
    // With the class "t" the temperature cell is not found, so the temperature and humidity stay
    // empty.
    senzaTemp.temp = "<td class=\"t\">11.7&nbsp;C</td>";
    Risultato r = parseRiga(senzaTemp);
    EXPECT_EQ(r.esito.stato, Stato::NonRilevabile);
    EXPECT_EQ(r.record.TempAttuale, "");
    EXPECT_EQ(r.record.UmiditaAttuale, "");
    EXPECT_EQ(r.record.IconaMare, "mare/10.png");  // the sea page is read all the same
    EXPECT_FALSE(exists("filemare.txt"));

    Riga senzaCielo;
    // A sky cell with no closing tag. The icon from the cell before it is already in the record,
    // and the sea file stays in the folder.
    senzaCielo.cielo = "<td>nuvoloso";
    r = parseRiga(senzaCielo);
    EXPECT_EQ(r.esito.stato, Stato::NonRilevabile);
    EXPECT_EQ(r.record.IconaCielo, "ico/4.png");
    EXPECT_EQ(r.record.IconaMare, "");  // the sea page is not read
    EXPECT_TRUE(exists("filemare.txt"));
}

// Pages that break the reading raise an error code. The outcome and DescrFase must both name the
// step where it happened.
TEST_F(ForecastParserTest, MalformedPagesReportTheErrorAndTheStep) {
    const std::string trovaDati = "Gosub TrovaDati - Rilevamento Cielo";
    std::string righeMare = testing::joinLines(testing::pageLines(fixture("mare_solare.txt")), "\r\n");
    struct Case {
        const char* what;
        std::string meteo;
        std::string mare;
        int32_t codice;
        std::string fase;
    };
    auto conRiga = [](std::function<void(Riga&)> change) {
        Riga r;
        change(r);
        return r.pagina();
    };
    // "<td>10</td>" is 11 characters, and the extra 2 keep its CR LF from the rejoined page. The
    // sea page therefore ends just after the hour cell of the 10 o'clock row.
    std::string mareTroncato = righeMare.substr(0, righeMare.find("<td>10</td>") + 13);
    // Cut pages give InputPastEnd. A missing delimiter (&nbsp;, a blank, <br> or the icon's
    // closing quote) gives kInvalidProcedureCall, and a temperature too large for a number gives
    // Overflow. Every case except the cut after the marker and the cut sea page is reported at the
    // TrovaDati step.
    const Case cases[] = {
        {"page ends after the marker", fixture("meteo_troncata.txt"), righeMare, err::InputPastEnd,
         fase("filemeteo.txt", "condimeteo")},
        {"page ends inside a row", Riga().pagina().substr(0, Riga().pagina().find("<td class=\"temp")),
         righeMare, err::InputPastEnd, trovaDati},
        {"sea page ends inside a row", Riga().pagina(), mareTroncato, err::InputPastEnd,
         fase("filemare.txt", "mare")},
        {"no &nbsp; after the temperature",
         conRiga([](Riga& g) { g.temp = "<td class=\"temp\">11.7 C</td>"; }), righeMare,
         kInvalidProcedureCall, trovaDati},
        {"no blank in the wind cell", conRiga([](Riga& g) { g.vento = "<td>NW&nbsp;km/h<br>forte</td>"; }),
         righeMare, kInvalidProcedureCall, trovaDati},
        {"no &nbsp; in the wind cell", conRiga([](Riga& g) { g.vento = "<td>NW 15 km/h<br>forte</td>"; }),
         righeMare, kInvalidProcedureCall, trovaDati},
        {"no <br> in the visibility cell", conRiga([](Riga& g) { g.vis = "<td>10Km buona</td>"; }), righeMare,
         kInvalidProcedureCall, trovaDati},
        {"no &nbsp in the humidity cell", conRiga([](Riga& g) { g.umid = "<td>70 %</td>"; }), righeMare,
         kInvalidProcedureCall, trovaDati},
        {"no closing quote after the icon",
         conRiga([](Riga& g) { g.icona = "<td><img src=\"ico/4.png></td>"; }), righeMare,
         kInvalidProcedureCall, trovaDati},
        {"temperature out of range",
         conRiga([](Riga& g) { g.temp = "<td class=\"temp\">1e999.7&nbsp;</td>"; }), righeMare, err::Overflow,
         trovaDati},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Risultato r = parse(c.meteo, c.mare, 10, 1);
        EXPECT_EQ(r.esito.stato, Stato::Errore);
        EXPECT_EQ(r.esito.codice, c.codice);
        EXPECT_EQ(r.esito.fase, c.fase);
        // The description left in DescrFase matches the step stored in the outcome.
        EXPECT_EQ(r.DescrFase, c.fase);
        // The not-detectable state, with the error and the step on the message line.
        EXPECT_EQ(r.record.TempAttuale, "");
        EXPECT_EQ(r.display.LabelMeteo[1], "--");
        EXPECT_EQ(r.display.LabelMeteo[5], "Umidità relativa non rilevabile");
        EXPECT_TRUE(r.display.avviso);
        // A blank follows the code in the search text, so a longer code that starts with the same
        // digits cannot match.
        EXPECT_NE(r.display.LabelPrincipale0.find("errore codice " + std::to_string(c.codice) + " "),
                  std::string::npos);
        EXPECT_NE(r.display.LabelPrincipale0.find(c.fase), std::string::npos);
        // Removed after every case, since an error may leave either page in the folder.
        std::filesystem::remove(m_dir / "filemeteo.txt");
        std::filesystem::remove(m_dir / "filemare.txt");
    }
}

// Accepted rows by hour cell HH, P and OraSolare, for each page type. For instance, "01" with
// OraSolare 1 is accepted on both pages with P 23 or 2 but on neither with P 3, while "03" is
// accepted on the forecast page for P 1 and never on the sea page. One-digit cells and the hours
// 00, 06, 12 and 18 are rejected in every listed case.
TEST(ForecastParserTables, HourTablesOfBothPages) {
    struct Case {
        const char* HH;
        int P;
        int16_t OraSolare;
        bool meteo;
        bool mare;
    };
    const Case cases[] = {
        {"03", 1, 1, true, false},   {"03", 5, 0, true, false},  {"03", 6, 1, false, false},
        {"09", 6, 0, true, false},   {"09", 11, 1, true, false}, {"15", 12, 1, true, false},
        {"15", 17, 0, true, false},  {"21", 18, 1, true, false}, {"21", 24, 0, true, false},
        {"21", 1, 0, false, false},  {"01", 23, 1, true, true},  {"01", 2, 1, true, true},
        {"01", 3, 1, false, false},  {"01", 1, 0, false, false}, {"04", 2, 1, true, true},
        {"04", 6, 1, false, false},  {"16", 13, 1, true, true},  {"22", 24, 1, true, true},
        {"02", 22, 0, true, true},   {"02", 3, 0, true, true},   {"02", 4, 0, false, false},
        {"02", 22, 1, false, false}, {"05", 1, 0, true, true},   {"14", 10, 0, true, true},
        {"14", 16, 0, false, false}, {"23", 19, 0, true, true},  {"00", 24, 1, false, false},
        {"00", 24, 0, false, false}, {"06", 6, 1, false, false}, {"12", 12, 0, false, false},
        {"18", 18, 1, false, false}, {"1", 1, 1, false, false},  {"10", 8, 1, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rigaAccettata(c.HH, c.P, c.OraSolare, Pagina::Meteo), c.meteo) << c.HH << " P=" << c.P;
        EXPECT_EQ(rigaAccettata(c.HH, c.P, c.OraSolare, Pagina::Mare), c.mare) << c.HH << " P=" << c.P;
    }
    // oraCella returns the text of a bare <td>...</td> cell. A cell with attributes, or without
    // its closing tag, gives nullopt.
    EXPECT_EQ(oraCella("<td>07</td>"), "07");
    EXPECT_EQ(oraCella("<td class=\"o\">07</td>"), std::nullopt);
    EXPECT_EQ(oraCella("<td>07"), std::nullopt);
}

TEST(ForecastParserTables, TemperatureRounding) {
    const std::pair<const char*, const char*> cases[] = {
        {"12.5", "12"}, {"12.6", "13"}, {"5.6", "6"},     {"9.9", "10"},   {"7", "7"},
        {"0.0", "0"},   {"-3.7", "-4"}, {"-12.7", "-13"}, {"-0.7", "-1"},  {"-0.6", "-1"},
        {"-0.4", "0"},  {"-0.2", "0"},  {"-12.5", "-12"}, {"-9.9", "-10"}, {"-0", "0"},
        {"-00.3", "0"}, {"-5", "-5"},   {"20.0", "20"},   {"12.x", "12"},  {"", ""},
    };
    for (const auto& [lettura, atteso] : cases) EXPECT_EQ(arrotondaTemperatura(lettura), atteso) << lettura;
}

}  // namespace
}  // namespace ventoria
