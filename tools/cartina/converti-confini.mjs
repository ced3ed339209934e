// Converts the region outlines of the npm package @svg-maps/italy (CC BY 4.0) into Ventoria's
// region file: each region's rings in latitude and longitude, with the region's names and its
// provincial capitals. The package draws Italy in a fixed projection of its own; the script
// fits an affine map from a cartographic projection (plate carrée or Mercator, whichever fits
// better) to the drawing, using the capitals of capoluoghi.csv: a capital on the shore must
// lie on its region's outline, any other inside its region. It prints the residuals in km.
//
// Usage: node converti-confini.mjs PACKAGE_DIR CAPOLUOGHI_CSV OUTPUT_FILE
// (converti-confini.sh fetches the package and runs it with the repository's paths.)
import { readFileSync, writeFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import { join } from "node:path";

const [pkgDir, csvFile, outFile] = process.argv.slice(2);
if (!outFile) {
    console.error("uso: node converti-confini.mjs CARTELLA_PACCHETTO CAPOLUOGHI_CSV FILE_USCITA");
    process.exit(2);
}

// The package's ids and the names Ventoria matches a region by: the Italian name first (the
// one shown), then other spellings found in the region table and in geocoding answers.
const NOMI = {
    "abruzzo": ["Abruzzo"],
    "aosta-valley": ["Valle d'Aosta", "Aosta Valley", "Vallée d'Aoste"],
    "apulia": ["Puglia", "Apulia"],
    "basilicata": ["Basilicata"],
    "calabria": ["Calabria"],
    "campania": ["Campania"],
    "emilia-romagna": ["Emilia-Romagna"],
    "friuli-venezia-giulia": ["Friuli-Venezia Giulia"],
    "lazio": ["Lazio"],
    "liguria": ["Liguria"],
    "lombardy": ["Lombardia", "Lombardy"],
    "marche": ["Marche"],
    "molise": ["Molise"],
    "piedmont": ["Piemonte", "Piedmont"],
    "sardinia": ["Sardegna", "Sardinia"],
    "sicily": ["Sicilia", "Sicily"],
    "trentino-south-tyrol": ["Trentino-Alto Adige", "Trentino-South Tyrol", "Trentino-Südtirol"],
    "tuscany": ["Toscana", "Tuscany"],
    "umbria": ["Umbria"],
    "veneto": ["Veneto"],
};

const pkgJson = JSON.parse(readFileSync(join(pkgDir, "package.json"), "utf8"));
const mappa = (await import(pathToFileURL(join(pkgDir, "index.js")).href)).default;

// The package's paths use only "m" (relative after the first pair) and "z".
function anelli(path) {
    const out = [];
    const tok = path.trim().split(/[\s,]+/);
    let x = 0, y = 0, sx = 0, sy = 0, ring = null, primo = true, i = 0;
    while (i < tok.length) {
        const t = tok[i];
        if (t === "m" || t === "M") {
            const abs = t === "M" || primo;
            const dx = parseFloat(tok[i + 1]), dy = parseFloat(tok[i + 2]);
            x = abs ? dx : x + dx;
            y = abs ? dy : y + dy;
            sx = x; sy = y; primo = false;
            ring = [[x, y]];
            out.push(ring);
            i += 3;
        } else if (t === "z" || t === "Z") {
            x = sx; y = sy; ring = null; i += 1;
        } else {
            if (!ring) throw new Error("coordinate fuori da un anello: " + t);
            x += parseFloat(t); y += parseFloat(tok[i + 1]);
            ring.push([x, y]);
            i += 2;
        }
    }
    return out;
}

const regioni = mappa.locations.map((l) => {
    if (!NOMI[l.id]) throw new Error("regione sconosciuta nel pacchetto: " + l.id);
    return { id: l.id, nomi: NOMI[l.id], anelli: anelli(l.path), capoluoghi: [] };
});
const perNome = new Map(regioni.map((r) => [chiave(r.nomi[0]), r]));
function chiave(nome) {
    return nome.split("/")[0].normalize("NFD").replace(/[^A-Za-z]/g, "").toLowerCase();
}

for (const riga of readFileSync(csvFile, "utf8").split("\n")) {
    if (!riga.trim() || riga.startsWith("#")) continue;
    const [regione, nome, lat, lon, costa] = riga.split(";");
    const r = perNome.get(chiave(regione));
    if (!r) throw new Error("regione del capoluogo sconosciuta: " + regione);
    r.capoluoghi.push({ nome, lat: +lat, lon: +lon, costa: costa.trim() === "costa" });
}

const GRAD = Math.PI / 180;
const PROIEZIONI = {
    "plate carrée": { y: (lat) => lat, lat: (y) => y },
    "Mercator": {
        y: (lat) => Math.log(Math.tan(Math.PI / 4 + (lat * GRAD) / 2)) / GRAD,
        lat: (y) => (2 * Math.atan(Math.exp(y * GRAD)) - Math.PI / 2) / GRAD,
    },
};

function disegno(p, pr, lon, lat) {
    const Y = pr.y(lat);
    return [p[0] * lon + p[1] * Y + p[2], p[3] * lon + p[4] * Y + p[5]];
}
function inverso(p, pr, x, y) {
    const det = p[0] * p[4] - p[1] * p[3];
    const X = (p[4] * (x - p[2]) - p[1] * (y - p[5])) / det;
    const Y = (-p[3] * (x - p[2]) + p[0] * (y - p[5])) / det;
    return [pr.lat(Y), X];
}
function distanzaSegmento(px, py, a, b) {
    const dx = b[0] - a[0], dy = b[1] - a[1];
    const l2 = dx * dx + dy * dy;
    let t = l2 > 0 ? ((px - a[0]) * dx + (py - a[1]) * dy) / l2 : 0;
    t = Math.max(0, Math.min(1, t));
    return Math.hypot(px - a[0] - t * dx, py - a[1] - t * dy);
}
function dentro(px, py, rings) {
    let c = false;
    for (const r of rings)
        for (let i = 0, j = r.length - 1; i < r.length; j = i++)
            if ((r[i][1] > py) !== (r[j][1] > py) &&
                px < ((r[j][0] - r[i][0]) * (py - r[i][1])) / (r[j][1] - r[i][1]) + r[i][0])
                c = !c;
    return c;
}
function distanzaBordo(px, py, rings) {
    let d = Infinity;
    for (const r of rings)
        for (let i = 0, j = r.length - 1; i < r.length; j = i++) d = Math.min(d, distanzaSegmento(px, py, r[j], r[i]));
    return d;
}
// A capital's residual in km: a shore capital's distance from the outline; any other's distance
// outside its region (0 inside).
function residuo(p, pr, r, c) {
    const [x, y] = disegno(p, pr, c.lon, c.lat);
    const [x2, y2] = disegno(p, pr, c.lon, c.lat + 0.01);
    const kmPerUnita = (0.01 * 111.195) / Math.hypot(x2 - x, y2 - y);
    const d = distanzaBordo(x, y, r.anelli) * kmPerUnita;
    if (c.costa) return d;
    return dentro(x, y, r.anelli) ? 0 : d;
}
function costo(p, pr) {
    let s = 0;
    for (const r of regioni) for (const c of r.capoluoghi) s += residuo(p, pr, r, c) ** 2;
    return s;
}

function neldermead(f, x0, passi, iterazioni) {
    const n = x0.length;
    let s = [x0];
    for (let i = 0; i < n; i++) {
        const v = x0.slice();
        v[i] += passi[i];
        s.push(v);
    }
    let fs = s.map(f);
    for (let it = 0; it < iterazioni; it++) {
        const ord = fs.map((v, i) => i).sort((a, b) => fs[a] - fs[b]);
        s = ord.map((i) => s[i]);
        fs = ord.map((i) => fs[i]);
        const c = new Array(n).fill(0);
        for (let i = 0; i < n; i++) for (let k = 0; k < n; k++) c[k] += s[i][k] / n;
        const punto = (t) => c.map((v, k) => v + t * (s[n][k] - v));
        const xr = punto(-1), fr = f(xr);
        if (fr < fs[0]) {
            const xe = punto(-2), fe = f(xe);
            if (fe < fr) { s[n] = xe; fs[n] = fe; } else { s[n] = xr; fs[n] = fr; }
        } else if (fr < fs[n - 1]) {
            s[n] = xr; fs[n] = fr;
        } else {
            const xc = punto(0.5), fc = f(xc);
            if (fc < fs[n]) { s[n] = xc; fs[n] = fc; } else {
                for (let i = 1; i <= n; i++) { s[i] = s[i].map((v, k) => s[0][k] + 0.5 * (v - s[0][k])); fs[i] = f(s[i]); }
            }
        }
    }
    const best = fs.indexOf(Math.min(...fs));
    return s[best];
}

// A first guess from the drawing's extent and Italy's extreme points, then the fit.
let xmin = Infinity, xmax = -Infinity, ymin = Infinity, ymax = -Infinity;
for (const r of regioni) for (const a of r.anelli) for (const [x, y] of a) {
    xmin = Math.min(xmin, x); xmax = Math.max(xmax, x); ymin = Math.min(ymin, y); ymax = Math.max(ymax, y);
}
const risultati = [];
for (const [nome, pr] of Object.entries(PROIEZIONI)) {
    const a = (xmax - xmin) / (18.52 - 6.627);
    const e = -(ymax - ymin) / (pr.y(47.092) - pr.y(35.493));
    let p = [a, 0, xmin - a * 6.627, 0, e, ymin - e * pr.y(47.092)];
    const passi = [a * 0.02, a * 0.02, 2, -e * 0.02, -e * 0.02, 2];
    for (let giro = 0; giro < 5; giro++) p = neldermead((q) => costo(q, pr), p, passi.map((v) => v / (giro + 1)), 500);
    risultati.push({ nome, pr, p, costo: costo(p, pr) });
}
risultati.sort((a, b) => a.costo - b.costo);
const { nome: proiezione, pr, p } = risultati[0];

// The residuals of the chosen fit.
const costa = [], interni = [];
for (const r of regioni) for (const c of r.capoluoghi) (c.costa ? costa : interni).push({ c, r, d: residuo(p, pr, r, c) });
const rms = (v) => Math.sqrt(v.reduce((s, x) => s + x.d * x.d, 0) / v.length);
const fuori = interni.filter((x) => x.d > 0);
const lineeRapporto = [
    `proiezione scelta: ${proiezione} (costo ${risultati[0].costo.toFixed(1)} km², ` +
        risultati.slice(1).map((x) => `${x.nome} ${x.costo.toFixed(1)} km²`).join(", ") + ")",
    `capoluoghi sulla costa: ${costa.length}, distanza dal contorno: media ${(costa.reduce((s, x) => s + x.d, 0) / costa.length).toFixed(2)} km, ` +
        `quadratica ${rms(costa).toFixed(2)} km, massima ${Math.max(...costa.map((x) => x.d)).toFixed(2)} km (${costa.reduce((m, x) => (x.d > m.d ? x : m)).c.nome})`,
    `capoluoghi interni: ${interni.length}, dentro la propria regione: ${interni.length - fuori.length}` +
        (fuori.length ? `; fuori: ${fuori.map((x) => `${x.c.nome} ${x.d.toFixed(2)} km`).join(", ")}` : ""),
];
for (const l of lineeRapporto) console.log(l);
for (const x of costa) console.log(`  ${x.c.nome.padEnd(20)} ${x.d.toFixed(2)} km`);

// The file: rings in latitude and longitude with three decimals (about 100 m), much finer than
// the drawing's own precision.
const righe = [
    "# Confini delle regioni italiane per la cartina che Ventoria disegna con la fonte Open-Meteo.",
    `# Dati: ${pkgJson.name} ${pkgJson.version}, licenza ${pkgJson.license} (testo in LICENZA-confini.md),`,
    "# basati sulla mappa d'Italia di MapSVG (mapsvg.com). Modifica: i percorsi del disegno sono",
    `# riportati in latitudine e longitudine con una trasformazione affine dalla proiezione ${proiezione},`,
    "# adattata alle coordinate dei capoluoghi di provincia. Adattamento:",
    ...lineeRapporto.map((l) => "#   " + l),
    "# Generato da tools/cartina/converti-confini.sh: non modificare a mano.",
    "# regione;NOME;ALTRI NOMI...   capoluoghi;NOME;...   anello;LAT,LON LAT,LON ...",
];
for (const r of regioni) {
    righe.push("regione;" + r.nomi.join(";"));
    righe.push("capoluoghi;" + r.capoluoghi.map((c) => c.nome).join(";"));
    for (const a of r.anelli) {
        const punti = a.map(([x, y]) => inverso(p, pr, x, y)).map(([la, lo]) => `${la.toFixed(3)},${lo.toFixed(3)}`);
        righe.push("anello;" + punti.join(" "));
    }
}
writeFileSync(outFile, righe.join("\n") + "\n");
console.log(`scritto ${outFile}: ${regioni.length} regioni, ${regioni.reduce((s, r) => s + r.anelli.length, 0)} anelli`);
