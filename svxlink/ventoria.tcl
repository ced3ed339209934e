# Ventoria's event script for SvxLink 19.09: it tells Ventoria the node's state.
#
# Install it in SvxLink's events.d/local folder. It acts in two logics only:
#  - the node's logic, whose section has VENTORIA_STATO=<file>: the script keeps that file up
#    to date (replaced whole on every change and once a second) with the squelch, the
#    transmitter, the EchoLink stations, who talks and the listen-only mode; and it keeps
#    EchoLink's listen-only as Ventoria wants it while Ventoria runs ("<file>.listen"), without
#    announcing on the air the changes Ventoria asked for;
#  - Ventoria's voice logic, whose section has VENTORIA_VOCE=1: the script gives it the
#    Simplex logic's event handlers under its own name.
# Every other logic and every EchoLink connection interpreter is left alone.
if {![info exists ::is_core_event_handler]} return

namespace eval ::Ventoria {
  variable versione 2
}

if {[info exists ::Logic::CFG_VENTORIA_VOCE] && $::Logic::CFG_VENTORIA_VOCE == 1} {
  set ::Ventoria::simplex [file join $::basedir events.d SimplexLogic.tcl]
  if {[namespace exists ::$::logic_name] == 0 && [file readable $::Ventoria::simplex]} {
    set f [open $::Ventoria::simplex r]
    set testo [read $f]
    close $f
    uplevel #0 [string map [list SimplexLogic $::logic_name] $testo]
    puts "$::logic_name: Ventoria voice logic ready (script version $::Ventoria::versione)"
  }
}

if {![info exists ::Logic::CFG_VENTORIA_STATO]} return

namespace eval ::Ventoria {
  variable file $::Logic::CFG_VENTORIA_STATO
  variable squelch 0
  variable trasmette 0
  variable parla ""
  variable stazioni {}
  variable listen 0
  variable seq 0

  # Call signs come from the network: only call-sign characters reach the state file, so that
  # no name can add a line of its own.
  proc nominativo {testo} {
    regsub -all {[^A-Za-z0-9/*._-]} $testo {} testo
    return [string range $testo 0 31]
  }

  proc moduloEchoLink {} {
    global active_module
    return [expr {[info exists ::EchoLink::module_name] && [info exists active_module] &&
                  $active_module eq $::EchoLink::module_name}]
  }

  proc scrivi {} {
    variable file
    variable versione
    variable squelch
    variable trasmette
    variable parla
    variable stazioni
    variable listen
    variable seq
    incr seq
    set echolink [expr {[info exists ::EchoLink::CFG_ID] ? 1 : 0}]
    set modulo [moduloEchoLink]
    if {!$modulo} { set listen 0 }
    set elenco {}
    foreach s $stazioni {
      set s [nominativo $s]
      if {$s ne ""} { lappend elenco $s }
    }
    set testo "versione $versione\npid [pid]\ntempo [clock milliseconds]\nseq $seq\n"
    append testo "logica [nominativo $::logic_name]\nsquelch $squelch\ntrasmette $trasmette\n"
    append testo "echolink $echolink\nmodulo $modulo\nlisten_only $listen\n"
    append testo "parla [nominativo $parla]\nstazioni [join $elenco { }]\n"
    set tmp "$file.tmp"
    if {[catch {
      set f [open $tmp w]
      puts -nonewline $f $testo
      close $f
      file rename -force $tmp $file
    } errore]} {
      puts "*** WARNING: Ventoria cannot write $file: $errore"
    }
  }

  proc squelchOpen {cmd op} {
    variable squelch [expr {[lindex $cmd 2] ? 1 : 0}]
    scrivi
  }
  proc transmit {cmd op} {
    variable trasmette [expr {[lindex $cmd 1] ? 1 : 0}]
    scrivi
  }
  proc clientList {cmd op} {
    variable stazioni [lindex $cmd 1]
    scrivi
  }
  proc isReceiving {cmd op} {
    variable parla
    set parla [expr {[lindex $cmd 1] ? [lindex $cmd 2] : ""}]
    scrivi
  }
  # EchoLink's listen-only ends whenever the module is activated or deactivated.
  variable riapplica 0
  proc moduleOnOff {args} {
    variable listen 0
    variable riapplica 1
    scrivi
  }

  # What Ventoria wants of EchoLink's listen-only: "<file>.listen" holds "listen 1 pid N" while
  # Ventoria (process N) wants it on. Nothing when the file is missing or its process is gone.
  proc voluto {} {
    variable file
    if {[catch {
      set f [open "$file.listen" r]
      set testo [read $f 64]
      close $f
    }]} { return -1 }
    if {![regexp {^listen ([01]) pid ([0-9]+)} $testo -> valore pid]} { return -1 }
    if {![file isdirectory /proc/$pid]} { return -1 }
    return $valore
  }

  # A change of listen-only that Ventoria asked for goes on without a word on the air: Ventoria's
  # bulletin is the only thing it puts on the air. Any other change is announced as usual.
  proc listenOnly {status activate} {
    variable listen [expr {$activate ? 1 : 0}]
    variable riapplica 0
    scrivi
    if {[voluto] == $listen} {
      puts "$::logic_name: EchoLink listen-only [expr {$activate ? "on" : "off"}] for Ventoria"
      return
    }
    ::EchoLink::ventoria_listen_only_svxlink $status $activate
  }

  # A station that connects activates the module, which starts with listen-only off: while
  # Ventoria wants it on, it is switched on again within a second, by EchoLink's own command to
  # the active module. A change somebody made by hand is left to Ventoria's own checks.
  proc applicaListen {} {
    variable listen
    variable riapplica
    if {!$riapplica || ![moduloEchoLink]} return
    set riapplica 0
    if {[voluto] == 1 && $listen == 0} {
      puts "$::logic_name: switching EchoLink listen-only on for Ventoria"
      injectDtmf "51#" 50
    }
  }

  proc ogniSecondo {} {
    applicaListen
    scrivi
  }
}

trace add execution ::Logic::squelch_open enter ::Ventoria::squelchOpen
trace add execution ::Logic::transmit enter ::Ventoria::transmit
if {[llength [info commands ::EchoLink::client_list_changed]] > 0} {
  trace add execution ::EchoLink::client_list_changed enter ::Ventoria::clientList
  trace add execution ::EchoLink::is_receiving enter ::Ventoria::isReceiving
  trace add execution ::EchoLink::activating_module leave ::Ventoria::moduleOnOff
  trace add execution ::EchoLink::deactivating_module leave ::Ventoria::moduleOnOff
  if {[llength [info commands ::EchoLink::ventoria_listen_only_svxlink]] == 0} {
    rename ::EchoLink::listen_only ::EchoLink::ventoria_listen_only_svxlink
  }
  proc ::EchoLink::listen_only {status activate} { ::Ventoria::listenOnly $status $activate }
}
::Logic::addSecondTickSubscriber ::Ventoria::ogniSecondo
::Ventoria::scrivi
puts "$::logic_name: Ventoria state file $::Ventoria::file (script version $::Ventoria::versione)"
