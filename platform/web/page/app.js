// Ventoria's web page: draws the program's windows from the state the program publishes
// (long polling /api/stato) and sends clicks, edits and answers back.
"use strict";

// conPassword: whether the program asks for a password (null until /api/sessione said it).
const ventoria = window.ventoria = {csrf: "", conPassword: null, versione: 0, elementi: new Map(), finestre: new Map(),
                                    stato: null, ascoltatori: []};

const pausa = (ms) => new Promise((ok) => setTimeout(ok, ms));

// The wait before the n-th new attempt to reach the program: 1, 2, 4, 8, 16 s, then 30 s each time.
function attesaRiprova(n) {
  return Math.min(1000 * 2 ** Math.max(0, n - 1), 30000);
}

function mostraCollegamento(testo, perso) {
  const stato = document.getElementById("collegamento");
  stato.textContent = testo;
  stato.classList.toggle("perso", perso);
}

// A line over the windows for what the user must know about an action (empty: none).
function avviso(testo) {
  const zona = document.getElementById("avviso");
  zona.querySelector(".testo").textContent = testo;
  zona.hidden = !testo;
}

// The server's reason for refusing a request (the text of its answer), or its status.
async function motivo(r) {
  let testo = "";
  try {
    testo = (await r.text()).trim();
  } catch (e) {
    // no text: the status says it
  }
  return testo || "errore " + r.status;
}

// The session's token and whether a password guards the page: true when the program gave
// them, false when it knows no session of this page (401); throws when it cannot be asked.
async function leggiSessione() {
  const r = await fetch("/api/sessione", {credentials: "same-origin", cache: "no-store"});
  if (r.status === 401) return false;
  if (!r.ok) throw new Error("risposta " + r.status + " del programma");
  const s = await r.json();
  ventoria.csrf = s.csrf;
  ventoria.conPassword = !!s.password;
  document.getElementById("esci-sessione").hidden = !s.password;
  return true;
}

// The session is gone: the program restarted, or the session ended. With a password the login
// page opens. On the loopback, where the program asks for none, loading the page itself gives a
// new session (the program opens one for its own page there): the page takes it and goes on,
// drawing everything anew. True once a new session is open; false when it cannot be had now
// (the program does not answer yet): the caller tries again later.
let rinnovo = null;
function rinnovaSessione() {
  if (!rinnovo) rinnovo = rinnova().finally(() => { rinnovo = null; });
  return rinnovo;
}

async function rinnova() {
  if (ventoria.conPassword === true) return vaiAccesso();
  try {
    // A password makes the program send the page to the login (a redirect, not followed here).
    const r = await fetch("/", {credentials: "same-origin", cache: "no-store", redirect: "manual"});
    if (r.type === "opaqueredirect" || r.status === 401 || r.status === 303) return vaiAccesso();
    if (!r.ok || !(await leggiSessione())) return false;
  } catch (e) {
    return false;
  }
  // Another run of the program counts its versions and message boxes from the start again.
  ventoria.versione = 0;
  const messaggi = document.getElementById("messaggi");
  messaggi.replaceChildren();
  messaggi.dataset.davanti = "";
  return true;
}

// The page leaves for the login: what waited for the session waits for good.
function vaiAccesso() {
  location.href = "/accesso";
  return new Promise(() => {});
}

// Sends an action; false when the program did not take it, and the user is told why.
async function chiama(url, corpo, tokenRinnovato) {
  let r;
  try {
    r = await fetch(url, {
      method: "POST",
      headers: {"Content-Type": "application/json", "X-CSRF-Token": ventoria.csrf},
      body: JSON.stringify(corpo),
      credentials: "same-origin",
    });
  } catch (e) {
    avviso("Azione non inviata: il programma non risponde. Riprovare quando la pagina torna collegata.");
    return false;
  }
  if (r.ok) {
    avviso("");
    return true;
  }
  if (r.status === 401) {
    // The windows shown belonged to the session that ended: the action is not sent again.
    if (await rinnovaSessione())
      avviso("La sessione era terminata (il programma è stato riavviato?): ne è stata aperta una nuova, " +
             "l'azione non è stata eseguita. Ripeterla se serve ancora.");
    else
      avviso("Azione non eseguita: sessione terminata e programma non raggiungibile.");
    return false;
  }
  if (r.status === 403 && !tokenRinnovato) {
    // A token that is no longer the session's: the session's current one, and the action once more.
    const vecchio = ventoria.csrf;
    let rinnovato = false;
    try {
      rinnovato = (await leggiSessione()) && ventoria.csrf !== vecchio;
    } catch (e) {
      // the program does not answer: the refusal below says what happened
    }
    if (rinnovato) return chiama(url, corpo, true);
  }
  avviso((r.status >= 500 ? "Il programma non ha potuto eseguire l'azione: " : "Il programma ha rifiutato l'azione: ") +
         (await motivo(r)));
  return false;
}

// Clicks, edits and answers go to the program one after the other, each once the one before has
// been taken: sent at once, the edits "2" and "20" of a field could reach it in the other order.
let codaInvii = Promise.resolve(true);
function inOrdine(url, corpo) {
  const invio = codaInvii.then(() => chiama(url, corpo), () => chiama(url, corpo));
  codaInvii = invio.catch(() => false);
  return invio;
}

function invia(finestra, c, evento, extra) {
  return inOrdine("/api/evento", Object.assign({finestra, controllo: c.name, indice: c.index, evento}, extra || {}));
}

function pxStile(el, c) {
  el.style.left = c.x + "px";
  el.style.top = c.y + "px";
  el.style.width = c.w + "px";
  el.style.height = c.h + "px";
}

function allineamento(a) {
  return a === 1 ? "right" : a === 2 ? "center" : "left";
}

// The element of a control: made once, with its event handlers; `dati` holds the latest state.
function elemento(finestra, c) {
  const chiave = finestra + "." + c.id;
  let el = ventoria.elementi.get(chiave);
  if (el) return el;
  el = document.createElement("div");
  el.className = "c " + c.kind;
  el.dataset.id = chiave;
  el.dati = c;
  const clic = (ev) => { ev.preventDefault(); invia(finestra, el.dati, "click"); };
  const doppio = (ev) => { ev.preventDefault(); invia(finestra, el.dati, "dblclick"); };
  switch (c.kind) {
    case "label":
    case "picture":
    case "progress":
      el.addEventListener("click", clic);
      el.addEventListener("dblclick", doppio);
      if (c.kind === "picture") el.appendChild(document.createElement("img"));
      if (c.kind === "progress") el.appendChild(document.createElement("progress"));
      break;
    case "textbox": {
      const campo = document.createElement(c.multiLine ? "textarea" : "input");
      if (!c.multiLine) campo.type = "text";
      campo.addEventListener("input", () => invia(finestra, el.dati, "change", {testo: campo.value.replace(/\r?\n/g, "\r\n")}));
      campo.addEventListener("click", () => invia(finestra, el.dati, "click"));
      el.appendChild(campo);
      break;
    }
    case "checkbox":
    case "option": {
      const etichetta = document.createElement("label");
      const casella = document.createElement("input");
      casella.type = c.kind === "checkbox" ? "checkbox" : "radio";
      const testo = document.createElement("span");
      etichetta.append(casella, testo);
      etichetta.addEventListener("click", clic);
      el.appendChild(etichetta);
      break;
    }
    case "button": {
      const pulsante = document.createElement("button");
      pulsante.type = "button";
      pulsante.addEventListener("click", clic);
      el.appendChild(pulsante);
      break;
    }
    case "tabstrip": {
      const schede = document.createElement("div");
      schede.className = "schede";
      const pagina = document.createElement("div");
      pagina.className = "pagina";
      el.append(schede, pagina);
      break;
    }
  }
  ventoria.elementi.set(chiave, el);
  return el;
}

function aggiorna(finestra, el, c) {
  el.dati = c;
  pxStile(el, c);
  el.classList.toggle("disabled", !c.enabled);
  el.classList.toggle("hand", !!c.hand);
  el.title = c.tip || "";
  el.style.fontSize = (c.fontSize * 96 / 72).toFixed(1) + "px";
  el.style.fontWeight = c.bold ? "bold" : "normal";
  el.style.color = c.fore;
  el.style.textAlign = allineamento(c.align);
  switch (c.kind) {
    case "label":
      if (el.textContent !== c.caption.replace(/\r\n?/g, "\n")) el.textContent = c.caption.replace(/\r\n?/g, "\n");
      el.style.background = c.transparent ? "transparent" : c.back;
      break;
    case "picture": {
      const img = el.firstChild;
      el.classList.toggle("stretch", c.stretch);
      const src = c.picture ? "/img/" + c.picture : "";
      if (!src) img.removeAttribute("src");
      else if (img.getAttribute("src") !== src) img.setAttribute("src", src);
      img.style.visibility = src ? "visible" : "hidden";
      break;
    }
    case "shape": {
      el.style.border = c.borderWidth + "px solid " + c.border;
      el.style.background = c.transparent ? "transparent" : c.fill;
      el.style.borderRadius = c.shape === "oval" ? "50%" : c.shape === "rounded" ? "8px" : "0";
      el.style.pointerEvents = "none";
      break;
    }
    case "textbox": {
      const campo = el.firstChild;
      const testo = c.text.replace(/\r\n?/g, "\n");
      if (document.activeElement !== campo && campo.value !== testo) campo.value = testo;
      campo.disabled = !c.enabled;
      if (c.maxLength > 0) campo.maxLength = c.maxLength; else campo.removeAttribute("maxlength");
      campo.style.color = c.fore;
      campo.style.background = c.back;
      campo.style.textAlign = allineamento(c.align);
      break;
    }
    case "checkbox":
    case "option": {
      const casella = el.querySelector("input");
      casella.checked = c.value === 1;
      casella.disabled = !c.enabled;
      el.querySelector("span").textContent = c.caption.replace(/\r\n?/g, "\n");
      el.style.background = c.transparent ? "transparent" : c.back;
      break;
    }
    case "button": {
      const pulsante = el.firstChild;
      const testo = c.caption.replace(/\r\n?/g, "\n");
      if (pulsante.textContent !== testo) pulsante.textContent = testo;
      pulsante.disabled = !c.enabled;
      pulsante.style.background = c.back;
      break;
    }
    case "progress": {
      const barra = el.firstChild;
      barra.max = Math.max(1, c.max);
      barra.value = Math.min(Math.max(0, c.value), barra.max);
      break;
    }
    case "tabstrip": {
      const schede = el.firstChild;
      while (schede.children.length > c.tabs.length) schede.lastChild.remove();
      while (schede.children.length < c.tabs.length) {
        const n = schede.children.length;
        const s = document.createElement("div");
        s.className = "scheda";
        s.addEventListener("click", () => invia(finestra, el.dati, "click", {valore: n}));
        schede.appendChild(s);
      }
      c.tabs.forEach((t, i) => {
        const s = schede.children[i];
        s.textContent = t.caption;
        s.classList.toggle("disabled", !t.enabled);
        s.style.fontWeight = i === c.value ? "bold" : "normal";
        // Blank, switched-off tabs take no room, as on the desktop.
        s.style.display = t.caption === "" && !t.enabled ? "none" : "";
      });
      el.lastChild.style.background = c.back;
      break;
    }
  }
}

function livello(c) {
  return c.kind === "tabstrip" ? 0 : c.kind === "shape" ? 1 : 2;
}

function disegnaFinestra(w) {
  let f = ventoria.finestre.get(w.name);
  if (!f) {
    f = document.createElement("section");
    f.className = "finestra";
    f.dataset.finestra = w.name;
    const titolo = document.createElement("div");
    titolo.className = "titolo";
    const corpo = document.createElement("div");
    corpo.className = "corpo";
    f.append(titolo, corpo);
    document.getElementById("finestre").appendChild(f);
    ventoria.finestre.set(w.name, f);
  }
  f.hidden = !w.visible;
  f.classList.toggle("modale", w.modal);
  f.classList.toggle("disabilitata", !w.enabled);
  f.firstChild.textContent = w.caption;
  const corpo = f.lastChild;
  corpo.style.width = w.w + "px";
  corpo.style.height = w.h + "px";
  corpo.style.background = w.back;
  const striscia = w.controls.find((c) => c.kind === "tabstrip");
  w.controls.forEach((c, i) => {
    const el = elemento(w.name, c);
    if (el.parentNode !== corpo) corpo.appendChild(el);
    el.style.zIndex = String(livello(c) * 1000 + i);
    let mostrato = c.visible;
    if (mostrato && c.page >= 0 && striscia && c !== striscia)
      mostrato = striscia.visible && striscia.value === c.page;
    el.hidden = !mostrato;
    if (mostrato) aggiorna(w.name, el, c);
  });
}

const icone = {error: "\u2716", exclamation: "\u26a0", question: "?", information: "i", none: ""};

function disegnaMessaggi(boxes) {
  const zona = document.getElementById("messaggi");
  const davanti = boxes.length ? String(boxes[boxes.length - 1].id) : "";
  if (zona.dataset.davanti === davanti) return;  // the same box stays as it is
  zona.dataset.davanti = davanti;
  zona.replaceChildren();
  if (!boxes.length) return;
  const sfondo = document.createElement("div");
  sfondo.className = "sfondo";
  zona.appendChild(sfondo);
  const b = boxes[boxes.length - 1];  // the newest box is the one in front
  const m = document.createElement("div");
  m.className = "messaggio";
  m.dataset.messaggio = String(b.id);
  const titolo = document.createElement("div");
  titolo.className = "titolo";
  titolo.textContent = b.title;
  const testo = document.createElement("div");
  testo.className = "testo";
  const icona = document.createElement("span");
  icona.className = "icona icona-" + b.icon;
  icona.textContent = icone[b.icon] || "";
  const parole = document.createElement("span");
  parole.className = "parole";
  parole.textContent = b.text.replace(/\r\n?/g, "\n");
  testo.append(icona, parole);
  const pulsanti = document.createElement("div");
  pulsanti.className = "pulsanti";
  const scelte = b.buttons === "YesNo" ? [["Yes", "Sì"], ["No", "No"]] : [["Ok", "OK"]];
  for (const [risposta, etichetta] of scelte) {
    const p = document.createElement("button");
    p.textContent = etichetta;
    p.dataset.risposta = risposta;
    p.addEventListener("click", () => inOrdine("/api/risposta", {finestra: b.id, risposta}));
    pulsanti.appendChild(p);
  }
  m.append(titolo, testo, pulsanti);
  zona.appendChild(m);
}

function disegna(stato) {
  ventoria.stato = stato;
  for (const w of stato.windows) disegnaFinestra(w);
  for (const [nome, f] of ventoria.finestre)
    if (!stato.windows.some((w) => w.name === nome)) {
      f.remove();
      ventoria.finestre.delete(nome);
      for (const k of [...ventoria.elementi.keys()]) if (k.startsWith(nome + ".")) ventoria.elementi.delete(k);
    }
  disegnaMessaggi(stato.boxes);
  document.body.dataset.versione = String(stato.versione);
  for (const f of ventoria.ascoltatori) f(stato);
}

async function ascolta() {
  for (let tentativo = 1;; tentativo++) {
    let errore;
    try {
      const r = await fetch("/api/stato?dopo=" + ventoria.versione, {credentials: "same-origin", cache: "no-store"});
      if (r.status === 401) {
        if (await rinnovaSessione()) {
          tentativo = 0;
          continue;
        }
        throw new Error("sessione terminata");
      }
      if (!r.ok) throw new Error("risposta " + r.status + " del programma");
      const s = await r.json();
      tentativo = 0;
      mostraCollegamento("collegato", false);
      if (s.versione !== ventoria.versione) {
        ventoria.versione = s.versione;
        disegna(s);
      }
      continue;
    } catch (e) {
      errore = e;
    }
    const attesa = attesaRiprova(tentativo);
    mostraCollegamento(`collegamento perso, nuovo tentativo fra ${Math.round(attesa / 1000)} s...`, true);
    console.warn("Ventoria: stato non ricevuto:", errore);
    await pausa(attesa);
  }
}

function mostraSezione() {
  const storico = location.pathname === "/storico";
  document.getElementById("finestre").hidden = storico;
  document.getElementById("storico").hidden = !storico;
  document.getElementById("vai-finestre").classList.toggle("attivo", !storico);
  document.getElementById("vai-storico").classList.toggle("attivo", storico);
}

// The session for this page: asked for until the program answers (it may be starting up, or
// the network may be down for a while), with ever longer waits up to half a minute.
async function apriSessione() {
  for (let tentativo = 1;; tentativo++) {
    let perche;
    try {
      if (await leggiSessione() || await rinnovaSessione()) return;
      perche = "sessione non disponibile";
    } catch (e) {
      perche = "programma non raggiungibile";
    }
    const attesa = attesaRiprova(tentativo);
    mostraCollegamento(`${perche} (tentativo ${tentativo}), nuovo tentativo fra ${Math.round(attesa / 1000)} s...`, true);
    await pausa(attesa);
  }
}

async function avvia() {
  document.getElementById("esci-sessione").addEventListener("click", async () => {
    await chiama("/uscita", {});
    location.href = "/accesso";
  });
  document.querySelector("#avviso button").addEventListener("click", () => avviso(""));
  for (const a of document.querySelectorAll("#menu a"))
    a.addEventListener("click", (ev) => { ev.preventDefault(); history.pushState(null, "", a.getAttribute("href")); mostraSezione(); });
  window.addEventListener("popstate", mostraSezione);
  mostraSezione();
  await apriSessione();
  ascolta();
}

// The login page: on the loopback the program asks for no password and opens a session for
// its page, so the login has nothing to do there and the page opens instead.
async function accesso() {
  const modulo = document.getElementById("accesso");
  try {
    const r = await fetch("/", {credentials: "same-origin", cache: "no-store", redirect: "manual"});
    if (r.ok) {
      location.replace("/");
      return;
    }
  } catch (e) {
    // the program does not answer: the form stays, its answer will say
  }
  modulo.hidden = false;
  document.getElementById("password").focus();
}

if (document.getElementById("accesso")) accesso();
else avvia();
