# Ventoria's event script for SvxLink 19.09: it tells Ventoria the node's state.
#
# Install it in SvxLink's events.d/local folder. It acts in two logics only:
#  - the node's logic, whose section has VENTORIA_STATO=<file>: the script keeps that file up
#    to date (replaced whole on every change and once a second) with the squelch, the
#    transmitter, the EchoLink stations, who talks and the listen-only mode; and, when Ventoria
#    dies while it keys the node (its pid in "<state file>.ptt" is gone), it switches the
#    link to the voice logic off and on again (VENTORIA_LINK), releasing the transmitter;
#  - Ventoria's voice logic, whose section has VENTORIA_VOCE=1: the script gives it the
#    Simplex logic's event handlers under its own name.
# Every other logic and every EchoLink connection interpreter is left alone.

if {![info exists ::is_core_event_handler]} return

namespace eval ::Ventoria {
  variable versione 1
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
  variable modulo 0
  variable listen 0
  variable seq 0

  proc scrivi {} {
    variable file
    variable versione
    variable squelch
    variable trasmette
    variable parla
    variable stazioni
    variable modulo
    variable listen
    variable seq
    incr seq
    set echolink [expr {[info exists ::EchoLink::CFG_ID] ? 1 : 0}]
    set testo "versione $versione\npid [pid]\ntempo [clock milliseconds]\nseq $seq\n"
    append testo "logica $::logic_name\nsquelch $squelch\ntrasmette $trasmette\n"
    append testo "echolink $echolink\nmodulo $modulo\nlisten_only $listen\n"
    append testo "parla $parla\nstazioni [join $stazioni { }]\n"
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
  proc moduleOn {cmd op} {
    variable modulo 1
    variable listen 0
    scrivi
  }
  proc moduleOff {cmd op} {
    variable modulo 0
    variable listen 0
    scrivi
  }
  # listen_only status activate: the module has switched to "activate".
  proc listenOnlyChanged {cmd op} {
    variable listen [expr {[lindex $cmd 2] ? 1 : 0}]
    scrivi
  }
  # Ventoria writes "<state file>.ptt" (its pid) while it keys the node through its voice logic.
  # When that process is gone (Ventoria crashed or was killed while keyed) the voice logic's
  # squelch would stay open until the transmitter's TIMEOUT: the link to the voice logic is
  # switched off with its own command (VENTORIA_LINK, e.g. 91: 910#), which releases the
  # transmitter at once, and switched on again (911#) 3 s later for the next Ventoria: with no
  # audio coming the voice logic keys nothing.
  variable riattiva 0
  proc controllaVoce {} {
    variable file
    variable riattiva
    if {$riattiva > 0 && [incr riattiva -1] == 0} {
      puts "$::logic_name: switching Ventoria's link on again"
      injectDtmf "${::Logic::CFG_VENTORIA_LINK}1#" 100
    }
    set segno "$file.ptt"
    if {![file exists $segno]} return
    if {[catch {
      set f [open $segno r]
      set testo [read $f]
      close $f
    }]} return
    if {![regexp {pid ([0-9]+)} $testo -> pid]} return
    if {[file isdirectory /proc/$pid]} return
    catch {file delete -force $segno}
    if {[info exists ::Logic::CFG_VENTORIA_LINK]} {
      puts "$::logic_name: Ventoria (pid $pid) ended while keying the node: switching its link off"
      injectDtmf "${::Logic::CFG_VENTORIA_LINK}0#" 100
      set riattiva 3
    } else {
      puts "*** WARNING: Ventoria (pid $pid) ended while keying the node and VENTORIA_LINK is not set"
    }
  }
  proc ogniSecondo {} {
    controllaVoce
    scrivi
  }
}

trace add execution ::Logic::squelch_open enter ::Ventoria::squelchOpen
trace add execution ::Logic::transmit enter ::Ventoria::transmit
if {[llength [info commands ::EchoLink::client_list_changed]] > 0} {
  trace add execution ::EchoLink::client_list_changed enter ::Ventoria::clientList
  trace add execution ::EchoLink::is_receiving enter ::Ventoria::isReceiving
  trace add execution ::EchoLink::activating_module enter ::Ventoria::moduleOn
  trace add execution ::EchoLink::deactivating_module enter ::Ventoria::moduleOff
  trace add execution ::EchoLink::listen_only enter ::Ventoria::listenOnlyChanged
}
::Logic::addSecondTickSubscriber ::Ventoria::ogniSecondo
::Ventoria::scrivi
puts "$::logic_name: Ventoria state file $::Ventoria::file (script version $::Ventoria::versione)"
