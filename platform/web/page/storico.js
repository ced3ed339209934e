// The history section: the last bulletins and a chart of 48 hours of temperature and wind.
"use strict";

const SVG = "http://www.w3.org/2000/svg";

function nodo(nome, attributi, testo) {
  const n = document.createElementNS(SVG, nome);
  for (const [k, v] of Object.entries(attributi)) n.setAttribute(k, String(v));
  if (testo !== undefined) n.textContent = testo;
  return n;
}

// The value of a line of the chart as its label writes it: whole numbers as they are, others with
// one decimal. The lines fall on multiples of a half (temperature) or of 2.5 (wind): exact either way.
function valoreTacca(v) {
  return Number.isInteger(v) ? String(v) : v.toFixed(1);
}

function grafico(letture) {
  const L = 720, A = 260, ms = 50, md = 50, mt = 14, mb = 36;
  const svg = nodo("svg", {width: L, height: A, viewBox: `0 0 ${L} ${A}`, id: "grafico-svg"});
  if (!letture.length) {
    svg.appendChild(nodo("text", {x: L / 2, y: A / 2, "text-anchor": "middle"}, "Nessuna previsione rilevata nelle ultime 48 ore"));
    return svg;
  }
  const fine = letture[letture.length - 1].minuto, inizio = fine - 48 * 60;
  const x = (m) => ms + (L - ms - md) * (m - inizio) / (48 * 60);
  const temp = letture.map((l) => l.temperatura);
  const venti = letture.filter((l) => l.vento >= 0).map((l) => l.vento);
  let tmin = Math.floor(Math.min(...temp) - 1), tmax = Math.ceil(Math.max(...temp) + 1);
  // An even span puts the five temperature lines on whole or half degrees, as the labels write them.
  if ((tmax - tmin) % 2) tmax += 1;
  const vmax = Math.max(10, Math.ceil(Math.max(0, ...venti) / 10) * 10);
  const yt = (t) => mt + (A - mt - mb) * (tmax - t) / (tmax - tmin);
  const yv = (v) => mt + (A - mt - mb) * (vmax - v) / vmax;
  for (let i = 0; i <= 4; i++) {
    const y = mt + (A - mt - mb) * i / 4;
    svg.appendChild(nodo("line", {x1: ms, x2: L - md, y1: y, y2: y, class: "griglia"}));
    svg.appendChild(nodo("text", {x: ms - 4, y: y + 4, "text-anchor": "end", fill: "#c0392b", class: "tacca-temperatura"},
                         valoreTacca(tmax - (tmax - tmin) * i / 4) + "°"));
    svg.appendChild(nodo("text", {x: L - md + 4, y: y + 4, fill: "#2471a3", class: "tacca-vento"}, valoreTacca(vmax - vmax * i / 4)));
  }
  for (let h = 0; h <= 48; h += 6) {
    const xx = x(inizio + h * 60);
    svg.appendChild(nodo("line", {x1: xx, x2: xx, y1: mt, y2: A - mb, class: "griglia"}));
    svg.appendChild(nodo("text", {x: xx, y: A - mb + 14, "text-anchor": "middle"}, h === 48 ? "ora" : `-${48 - h} h`));
  }
  svg.appendChild(nodo("line", {x1: ms, x2: L - md, y1: A - mb, y2: A - mb, class: "asse"}));
  const linea = (punti, classe) => {
    if (!punti.length) return;
    svg.appendChild(nodo("polyline", {points: punti.map(([a, b]) => `${a.toFixed(1)},${b.toFixed(1)}`).join(" "), class: classe}));
    for (const [a, b] of punti) svg.appendChild(nodo("circle", {cx: a, cy: b, r: 2.5, class: classe}));
  };
  linea(letture.map((l) => [x(l.minuto), yt(l.temperatura)]), "temperatura");
  linea(letture.filter((l) => l.vento >= 0).map((l) => [x(l.minuto), yv(l.vento)]), "vento");
  svg.appendChild(nodo("text", {x: ms, y: A - 6, fill: "#c0392b"}, "— temperatura (°C)"));
  svg.appendChild(nodo("text", {x: ms + 160, y: A - 6, fill: "#2471a3"}, "— vento (km/h)"));
  return svg;
}

function tabella(bollettini) {
  const corpo = document.querySelector("#bollettini tbody");
  corpo.replaceChildren();
  for (const b of bollettini) {
    const r = document.createElement("tr");
    r.className = b.esito;
    const celle = [b.ora, b.esito + (b.prova ? " (prova)" : ""), b.motivo, b.voci.join(", "),
                   b.esito === "inviato" ? b.secondi.toFixed(1) : ""];
    for (const t of celle) {
      const c = document.createElement("td");
      c.textContent = t;
      r.appendChild(c);
    }
    corpo.appendChild(r);
  }
}

let versioneStorico = -1;
async function aggiornaStorico(stato) {
  if (document.getElementById("storico").hidden || stato.versione === versioneStorico) return;
  versioneStorico = stato.versione;
  const r = await fetch("/api/storico", {credentials: "same-origin", cache: "no-store"});
  if (!r.ok) return;
  const s = await r.json();
  document.getElementById("grafico").replaceChildren(grafico(s.letture || []));
  tabella(s.bollettini || []);
}

ventoria.ascoltatori.push(aggiornaStorico);
window.addEventListener("popstate", () => ventoria.stato && aggiornaStorico(ventoria.stato));
document.getElementById("vai-storico").addEventListener("click", () => setTimeout(() => ventoria.stato && aggiornaStorico(ventoria.stato), 0));
