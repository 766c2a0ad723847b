<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="it">
<context>
    <name>AboutLines</name>
    <message>
        <source>Ver:  %1 del: %2</source>
        <translation>Ver:  %1 of: %2</translation>
    </message>
</context>
<context>
    <name>ComSet</name>
    <message>
        <source>Even</source>
        <translation>Even</translation>
    </message>
    <message>
        <source>Odd</source>
        <translation>Odd</translation>
    </message>
    <message>
        <source>Nessuna</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Mark</source>
        <translation>Mark</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>La finestra principale è stata chiusa e con lei la porta seriale: le impostazioni non sono state applicate.</source>
        <translation>The main window was closed, and its serial port with it: the settings were not applied.</translation>
    </message>
    <message>
        <source>Numero di porta fuori dai limiti</source>
        <translation>Port number out of range</translation>
    </message>
    <message>
        <source>Apre %1 (%2)</source>
        <translation>Opens %1 (%2)</translation>
    </message>
</context>
<context>
    <name>ComSetForm</name>
    <message>
        <source>Proprietà porta di comunicazione</source>
        <translation>Communication port properties</translation>
    </message>
    <message>
        <source>Proprietà</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>&amp;Controllo di flusso</source>
        <translation>&amp;Flow control</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Impostazioni connessione</source>
        <translation>Connection settings</translation>
    </message>
    <message>
        <source>Porta:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Bit di dati:</source>
        <translation>Data bits:</translation>
    </message>
    <message>
        <source>Parità:</source>
        <translation>Parity:</translation>
    </message>
    <message>
        <source>Bit di stop:</source>
        <translation>Stop bits:</translation>
    </message>
    <message>
        <source>Velocità massima</source>
        <translation>Maximum speed</translation>
    </message>
    <message>
        <source>Annulla</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Nessuno</source>
        <translation>None</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Uso: morvane [--help | --version] [opzioni di Qt]

Pannello di comando per una scheda a quattro uscite su linea seriale.

Il pannello non ha opzioni proprie: la porta, la velocità, la parità, i bit di
dati e di stop e il controllo di flusso si scelgono nella finestra &quot;Setup COM&quot;
(menu &quot;Opzioni&quot;) e vengono salvati per l&apos;avvio successivo. Le opzioni di Qt
(-platform, -style, ...) valgono come in ogni programma Qt; ogni altro
argomento è ignorato.

  --help, -h   mostra questo testo ed esce
  --version    mostra la versione ed esce

Le impostazioni sono salvate per utente:
  Linux     $XDG_CONFIG_HOME/Morvane/Morvane.conf
            (~/.config/Morvane/Morvane.conf se XDG_CONFIG_HOME non è impostata
            o non è un percorso assoluto; senza una HOME assoluta non si salva nulla)
  Windows   nel registro, HKEY_CURRENT_USER\Software\Morvane\Morvane
La sezione [Ports] associa i numeri di porta ai dispositivi, per esempio
COM3=/dev/rfcomm0; si veda morvane(1).
</source>
        <translation>Usage: morvane [--help | --version] [Qt options]

Control panel for a four-output board on a serial line.

The panel has no options of its own: the port, speed, parity, data and stop
bits and flow control are chosen in the &quot;Setup COM&quot; window (menu &quot;Options&quot;)
and saved for the next start. Qt&apos;s options (-platform, -style, ...) work as
in every Qt program; any other argument is ignored.

  --help, -h   show this text and exit
  --version    show the version and exit

The settings are saved per user:
  Linux     $XDG_CONFIG_HOME/Morvane/Morvane.conf
            (~/.config/Morvane/Morvane.conf if XDG_CONFIG_HOME is not set
            or not an absolute path; without an absolute HOME nothing is saved)
  Windows   in the registry, HKEY_CURRENT_USER\Software\Morvane\Morvane
The section [Ports] binds port numbers to devices, for example
COM3=/dev/rfcomm0; see morvane(1).
</translation>
    </message>
    <message>
        <source>morvane: impossibile scrivere il testo richiesto
</source>
        <translation>morvane: cannot write the requested text
</translation>
    </message>
</context>
<context>
    <name>Ctl</name>
    <message>
        <source>Com%1 non associata: %2</source>
        <translation>Com%1 not bound: %2</translation>
    </message>
    <message>
        <source>attenzione: %1 è la console del sistema, e Com%2 le manderà i comandi per la scheda</source>
        <translation>warning: %1 is the system console, and Com%2 will send it the commands meant for the board</translation>
    </message>
    <message>
        <source>nessun limite</source>
        <translation>no limit</translation>
    </message>
    <message>
        <source>nessuno</source>
        <translation>none</translation>
    </message>
    <message>
        <source> (predefinito)</source>
        <translation> (default)</translation>
    </message>
    <message>
        <source>Com%1: nessuno (%2)
</source>
        <translation>Com%1: none (%2)
</translation>
    </message>
    <message>
        <source>Com%1: %2 (predefinito)
</source>
        <translation>Com%1: %2 (default)
</translation>
    </message>
    <message>
        <source>%1: nessuno stato registrato (nessun programma ha letto una risposta della scheda da quando la sessione è iniziata)</source>
        <translation>%1: no state recorded (no program has read an answer from the board since the session began)</translation>
    </message>
    <message>
        <source># %1: letto da %2 %3 fa (%4 UTC)
</source>
        <translation># %1: read by %2 %3 ago (%4 UTC)
</translation>
    </message>
    <message>
        <source>%1 non nominata: %2</source>
        <translation>%1 not named: %2</translation>
    </message>
    <message>
        <source>Com%1: LED%2 senza nome
</source>
        <translation>Com%1: LED%2 has no name
</translation>
    </message>
    <message>
        <source>lo standard output era chiuso: il risultato non è stato scritto</source>
        <translation>standard output was closed: the result was not written</translation>
    </message>
    <message>
        <source>non è stato possibile scrivere il risultato sullo standard output</source>
        <translation>the result could not be written to standard output</translation>
    </message>
    <message>
        <source>numero di porta non valido: %1 (ammessi da %2 a %3)</source>
        <translation>invalid port number: %1 (allowed from %2 to %3)</translation>
    </message>
    <message>
        <source>uscita non valida: %1 (ammesse da %2 a %3)</source>
        <translation>invalid output: %1 (allowed from %2 to %3)</translation>
    </message>
    <message>
        <source>opzione sconosciuta: %1</source>
        <translation>unknown option: %1</translation>
    </message>
    <message>
        <source>manca il valore di %1</source>
        <translation>missing value for %1</translation>
    </message>
    <message>
        <source>attesa non valida: %1 (secondi, da %2 a %3, con il punto per i decimali)</source>
        <translation>invalid wait: %1 (seconds, from %2 to %3, with a point for decimals)</translation>
    </message>
    <message>
        <source>manca il comando</source>
        <translation>missing command</translation>
    </message>
    <message>
        <source>argomenti mancanti: %1</source>
        <translation>missing arguments: %1</translation>
    </message>
    <message>
        <source>argomento in più: %1</source>
        <translation>extra argument: %1</translation>
    </message>
    <message>
        <source>%1 vale solo per accendere o spegnere un&apos;uscita, non con %2</source>
        <translation>%1 applies only to switching an output on or off, not with %2</translation>
    </message>
    <message>
        <source>argomenti mancanti: name N [NOME]</source>
        <translation>missing arguments: name N [NAME]</translation>
    </message>
    <message>
        <source>argomento in più: %1 (un nome di più parole va tra virgolette)</source>
        <translation>extra argument: %1 (a name of several words goes in quotes)</translation>
    </message>
    <message>
        <source>safety max-on N SECONDI|off</source>
        <translation>safety max-on N SECONDS|off</translation>
    </message>
    <message>
        <source>safety interlock 1+2[,3+4]|off</source>
        <translation>safety interlock 1+2[,3+4]|off</translation>
    </message>
    <message>
        <source>serve max-on oppure interlock dopo safety, non %1</source>
        <translation>max-on or interlock needed after safety, not %1</translation>
    </message>
    <message>
        <source>map N DISPOSITIVO</source>
        <translation>map N DEVICE</translation>
    </message>
    <message>
        <source>comando sconosciuto: %1</source>
        <translation>unknown command: %1</translation>
    </message>
    <message>
        <source>pulse N SECONDI</source>
        <translation>pulse N SECONDS</translation>
    </message>
    <message>
        <source>argomenti mancanti: N on|off</source>
        <translation>missing arguments: N on|off</translation>
    </message>
    <message>
        <source>argomenti mancanti: on oppure off dopo %1</source>
        <translation>missing arguments: on or off after %1</translation>
    </message>
    <message>
        <source>serve on oppure off, non %1</source>
        <translation>on or off needed, not %1</translation>
    </message>
    <message>
        <source>durata non valida: %1 (secondi, da 0.001 a %2, con il punto per i decimali)</source>
        <translation>invalid duration: %1 (seconds, from 0.001 to %2, with a point for decimals)</translation>
    </message>
    <message>
        <source>il dispositivo deve essere un percorso assoluto, come /dev/rfcomm0: %1</source>
        <translation>the device must be an absolute path, such as /dev/rfcomm0: %1</translation>
    </message>
    <message>
        <source>il percorso del dispositivo contiene caratteri di controllo: %1</source>
        <translation>the device path contains control characters: %1</translation>
    </message>
    <message>
        <source>  128+S   pulse interrotto dal segnale S, dopo aver spento l&apos;uscita
</source>
        <translation>  128+S   pulse cut short by signal S, after switching the output off
</translation>
    </message>
    <message>
        <source>il dispositivo deve essere una porta COM, come COM3: %1</source>
        <translation>the device must be a COM port, such as COM3: %1</translation>
    </message>
    <message>
        <source>                      spegne; Ctrl+C, Ctrl+Interr o la chiusura della console
                      durante l&apos;attesa la spengono comunque prima di uscire
  ports               elenca Com1..Com16 con la porta di Windows che aprono e
                      il suo stato, e le porte COM trovate nel sistema
  map N DISPOSITIVO   fa aprire a ComN (da 1 a 16) la porta DISPOSITIVO di
                      Windows, come COM12
</source>
        <translation>                      switches it off; Ctrl+C, Ctrl+Break or closing the
                      console during the wait switch it off all the same
                      before it exits
  ports               lists Com1..Com16 with the Windows port each opens and
                      its state, and the COM ports found in the system
  map N DEVICE        makes ComN (1 to 16) open the Windows port DEVICE,
                      such as COM12
</translation>
    </message>
    <message>
        <source>  130     pulse interrotto da Ctrl+C, dopo aver spento l&apos;uscita
  149     pulse interrotto da Ctrl+Interr, dopo aver spento l&apos;uscita
  129     pulse interrotto dalla chiusura della console, dopo aver spento
          l&apos;uscita
</source>
        <translation>  130     pulse cut short by Ctrl+C, after switching the output off
  149     pulse cut short by Ctrl+Break, after switching the output off
  129     pulse cut short by the console closing, after switching the
          output off
</translation>
    </message>
    <message>
        <source>* la porta scelta nel pannello
</source>
        <translation>* the port chosen in the panel
</translation>
    </message>
    <message>
        <source>
Una porta &quot;non assegnata&quot; non apre nulla: il suo nome predefinito è la console del sistema o non ha dietro una porta seriale. La assegna a un dispositivo morvane-ctl map N DISPOSITIVO.
</source>
        <translation>
An &quot;unbound&quot; port opens nothing: its default name is the system console or has no serial port behind it. Bind it to a device with morvane-ctl map N DEVICE.
</translation>
    </message>
    <message>
        <source>Nessun dispositivo seriale trovato.
</source>
        <translation>No serial device found.
</translation>
    </message>
    <message>
        <source>Dispositivi seriali trovati:
</source>
        <translation>Serial devices found:
</translation>
    </message>
    <message>
        <source> (nome stabile: %1)</source>
        <translation> (stable name: %1)</translation>
    </message>
    <message>
        <source>produttore %1</source>
        <translation>manufacturer %1</translation>
    </message>
    <message>
        <source>numero di serie %1</source>
        <translation>serial number %1</translation>
    </message>
    <message>
        <source>&quot;morvane-ctl --help&quot; spiega l&apos;uso.</source>
        <translation>&quot;morvane-ctl --help&quot; explains the usage.</translation>
    </message>
    <message>
        <source>dal segnale %1</source>
        <translation>by signal %1</translation>
    </message>
    <message>
        <source>da Ctrl+C</source>
        <translation>by Ctrl+C</translation>
    </message>
    <message>
        <source>da Ctrl+Interr</source>
        <translation>by Ctrl+Break</translation>
    </message>
    <message>
        <source>dalla chiusura della console</source>
        <translation>by the console closing</translation>
    </message>
    <message>
        <source>Controllo di flusso salvato non valido: &quot;%1&quot;</source>
        <translation>Invalid saved flow control: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1 (riprovato per %2 s)</source>
        <translation>%1 (tried again for %2 s)</translation>
    </message>
    <message>
        <source>%1: scartata la risposta %2, arrivata in ritardo da un comando precedente</source>
        <translation>%1: dropped the answer %2, which came late from an earlier command</translation>
    </message>
    <message>
        <source>%1: scartate %2 risposte arrivate in ritardo da comandi precedenti (l&apos;ultima: %3)</source>
        <translation>%1: dropped %2 answers that came late from earlier commands (the last: %3)</translation>
    </message>
    <message>
        <source>%1: la risposta %2 non contiene un valore di stato (da -32768 a 32767)</source>
        <translation>%1: the answer %2 holds no status value (from -32768 to 32767)</translation>
    </message>
    <message>
        <source>impulso accorciato a %1: MaxOn%2</source>
        <translation>pulse shortened to %1: MaxOn%2</translation>
    </message>
    <message>
        <source>%1: l&apos;uscita %2 potrebbe essere rimasta accesa</source>
        <translation>%1: output %2 may have been left on</translation>
    </message>
    <message>
        <source>pulse interrotto %1: uscita %2 spenta</source>
        <translation>pulse cut short %1: output %2 off</translation>
    </message>
    <message>
        <source>Numero di porta salvato non valido: &quot;%1&quot;</source>
        <translation>Invalid saved port number: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>spenta da morvaned tra %1 (fine dell&apos;impulso)</source>
        <translation>switched off by morvaned in %1 (end of the pulse)</translation>
    </message>
    <message>
        <source>spenta da morvaned tra %1</source>
        <translation>switched off by morvaned in %1</translation>
    </message>
    <message>
        <source>Com%1 non associata: %2 è un terminale virtuale, che alla chiusura del programma che lo tiene passa al prossimo che apre un terminale, e Com%1 gli manderebbe i comandi per la scheda; per associarlo comunque, morvane-ctl --force map %1 %2</source>
        <translation>Com%1 not bound: %2 is a virtual terminal, which passes to the next program that opens a terminal once the program holding it ends, and Com%1 would send it the commands meant for the board; to bind it all the same, morvane-ctl --force map %1 %2</translation>
    </message>
    <message>
        <source>--port e --device non vanno insieme: --device apre il dispositivo dato, non quello di una porta</source>
        <translation>--port and --device do not go together: --device opens the device given, not a port&apos;s</translation>
    </message>
    <message>
        <source>--force vale solo per map, non con %1</source>
        <translation>--force applies only to map, not with %1</translation>
    </message>
    <message>
        <source>--force vale solo per map, non per accendere o spegnere un&apos;uscita</source>
        <translation>--force applies only to map, not to switching an output on or off</translation>
    </message>
    <message>
        <source>Uso: morvane-ctl [OPZIONI] N on|off [N on|off]...
     morvane-ctl [OPZIONI] pulse N SECONDI
     morvane-ctl [--port N] [--json] state
     morvane-ctl [--port N] name N [NOME]
     morvane-ctl [--json] ports
     morvane-ctl [--force] map N DISPOSITIVO
     morvane-ctl unmap N
     morvane-ctl safety [max-on N SECONDI|off] [interlock 1+2[,3+4]|off]

Accende o spegne un&apos;uscita della scheda con lo stesso scambio di un clic sul
pannello Morvane, sulla stessa porta e con le stesse impostazioni salvate, e
stampa lo stato delle quattro uscite come la scheda lo riporta:
  LED1=1 LED2=0 LED3=1 LED4=0

Comandi:
  N on|off            accende o spegne l&apos;uscita N (da 1 a 4); più uscite in una
                      volta (&quot;1 on 3 off&quot;) aprono la porta una volta sola e
                      si fermano al primo comando non riuscito
  pulse N SECONDI     accende l&apos;uscita N, attende SECONDI (anche 0.5) e la
</source>
        <translation>Usage: morvane-ctl [OPTIONS] N on|off [N on|off]...
       morvane-ctl [OPTIONS] pulse N SECONDS
       morvane-ctl [--port N] [--json] state
       morvane-ctl [--port N] name N [NAME]
       morvane-ctl [--json] ports
       morvane-ctl [--force] map N DEVICE
       morvane-ctl unmap N
       morvane-ctl safety [max-on N SECONDS|off] [interlock 1+2[,3+4]|off]

Switches an output of the board on or off with the same exchange as a click on
the Morvane panel, on the same port and with the same saved settings, and
prints the state of the four outputs as the board reports it:
  LED1=1 LED2=0 LED3=1 LED4=0

Commands:
  N on|off            switches output N (1 to 4) on or off; several outputs at
                      once (&quot;1 on 3 off&quot;) open the port only once and
                      stop at the first command that fails
  pulse N SECONDS     switches output N on, waits SECONDS (0.5 too) and
</translation>
    </message>
    <message>
        <source>  unmap N             toglie l&apos;associazione di ComN
  state               stampa l&apos;ultimo stato letto dalla scheda (da questo o da
                      un altro programma), con da quanto tempo e chi l&apos;ha letto
  name N [NOME]       dà il NOME (al massimo 40 caratteri) all&apos;uscita N della
                      porta, o lo toglie se manca; i nomi appaiono come
                      &quot;# LED2 = Pompa&quot; dopo gli stati
  safety              stampa i limiti di sicurezza: MaxOn1..MaxOn4, Interlock,
                      InterlockWaitMs
  safety max-on N SECONDI|off
                      morvaned spegne l&apos;uscita N dopo SECONDI accesa
  safety interlock 1+2[,3+4]|off
                      mai due uscite di un gruppo accese insieme: accendere
                      l&apos;una spegne prima l&apos;altra. Non è un dispositivo di
                      sicurezza: per motori e riscaldatori serve un interblocco
                      nel cablaggio

Opzioni:
  -p, --port N        usa ComN invece della porta scelta nel pannello
</source>
        <translation>  unmap N             removes the binding of ComN
  state               prints the last state read from the board (by this or
                      another program), how long ago and who read it
  name N [NAME]       gives output N of the port the NAME (at most 40
                      characters), or removes it if none is given; the names
                      show as &quot;# LED2 = Pompa&quot; after the states
  safety              prints the safety limits: MaxOn1..MaxOn4, Interlock,
                      InterlockWaitMs
  safety max-on N SECONDS|off
                      morvaned switches output N off after SECONDS on
  safety interlock 1+2[,3+4]|off
                      never two outputs of a group on together: switching one
                      on first switches the other off. This is not a safety
                      device: motors and heaters need an interlock in the
                      wiring

Options:
  -p, --port N        uses ComN instead of the port chosen in the panel
</translation>
    </message>
    <message>
        <source>  -s, --settings S    impostazioni della linea, come &quot;9600,n,8,1&quot;, invece di
                      quelle salvate
  -j, --json          stampa {&quot;status&quot;:5,&quot;LED1&quot;:1,&quot;LED2&quot;:0,&quot;LED3&quot;:1,&quot;LED4&quot;:0}
                      e, se non riesce, {&quot;exit&quot;:N,&quot;error&quot;:&quot;...&quot;,&quot;port&quot;:&quot;ComN&quot;,
                      &quot;device&quot;:&quot;...&quot;}: lo stato di uscita, il messaggio, la
                      porta e il dispositivo (null se ancora da scegliere);
                      con ports, {&quot;ports&quot;:[...],&quot;devices&quot;:[...]}
  -t, --timeout SECONDI
                      attende la risposta fino a SECONDI (da 0.1 a 600) invece
                      di 1, per un collegamento lento
  -f, --force         con map, associa anche un terminale /dev/pts/N
  -q, --quiet         non stampa nulla sullo standard output: conta lo stato
                      di uscita
  -h, --help          mostra questo aiuto
  -V, --version       mostra la versione
Le opzioni brevi prendono il valore dopo uno spazio o attaccato (&quot;-p3&quot;).

Non salva nulla, tranne map, unmap, name e safety. Se il pannello sta usando la porta,
riprova per 2 secondi.

Stato di uscita:
  0       la scheda ha risposto
  1       la scheda non ha risposto (per state: nessuno stato registrato)
  2       errore d&apos;uso: argomenti non validi
  3       la porta non si è aperta (manca, non è permessa, è occupata) o le
          impostazioni salvate non sono utilizzabili
  4       la linea si è interrotta o l&apos;invio non è riuscito
  5       la risposta non contiene un valore di stato (da -32768 a 32767)
  6       map, unmap, name o safety non hanno potuto salvare
  7       il resto è riuscito, ma il risultato non si è potuto scrivere sullo
          standard output (chiuso, pieno o una pipe che nessuno legge)
</source>
        <translation>  -s, --settings S    line settings, such as &quot;9600,n,8,1&quot;, instead of the
                      saved ones
  -j, --json          prints {&quot;status&quot;:5,&quot;LED1&quot;:1,&quot;LED2&quot;:0,&quot;LED3&quot;:1,&quot;LED4&quot;:0}
                      and, on failure, {&quot;exit&quot;:N,&quot;error&quot;:&quot;...&quot;,&quot;port&quot;:&quot;ComN&quot;,
                      &quot;device&quot;:&quot;...&quot;}: the exit status, the message, the
                      port and the device (null if not chosen yet);
                      with ports, {&quot;ports&quot;:[...],&quot;devices&quot;:[...]}
  -t, --timeout SECONDS
                      waits for the answer up to SECONDS (0.1 to 600) instead
                      of 1, for a slow link
  -f, --force         with map, binds a /dev/pts/N terminal too
  -q, --quiet         prints nothing on standard output: the exit status
                      tells
  -h, --help          shows this help
  -V, --version       shows the version
Short options take their value after a space or joined on (&quot;-p3&quot;).

Saves nothing, except map, unmap, name and safety. If the panel is using the
port, tries again for 2 seconds.

Exit status:
  0       the board answered
  1       the board did not answer (for state: no state recorded)
  2       usage error: invalid arguments
  3       the port did not open (missing, not permitted, busy) or the saved
          settings cannot be used
  4       the line broke or sending failed
  5       the answer holds no status value (from -32768 to 32767)
  6       map, unmap, name or safety could not save
  7       the rest succeeded, but the result could not be written to
          standard output (closed, full or a pipe nobody reads)
</translation>
    </message>
    <message>
        <source>                      spegne; SIGINT, SIGTERM, SIGHUP e gli altri segnali che
                      terminerebbero il programma (non SIGKILL, né quelli di un
                      suo guasto come SIGSEGV o SIGABRT) la spengono comunque
                      prima di uscire; SIGPIPE e SIGXFSZ sono ignorati
  ports               elenca Com1..Com16 con il dispositivo che aprono e il suo
                      stato, e i dispositivi seriali trovati nel sistema
  map N DISPOSITIVO   fa aprire a ComN (da 1 a 16) il DISPOSITIVO, un percorso
                      assoluto come /dev/rfcomm0 o /dev/serial/by-id/...; un
                      terminale /dev/pts/N solo con --force, perché passa al
                      programma che lo riceve dopo
</source>
        <translation>                      switches it off; SIGINT, SIGTERM, SIGHUP and the other
                      signals that would end the program (not SIGKILL, nor
                      those of its own faults such as SIGSEGV or SIGABRT)
                      switch it off all the same before it exits; SIGPIPE
                      and SIGXFSZ are ignored
  ports               lists Com1..Com16 with the device each opens and its
                      state, and the serial devices found in the system
  map N DEVICE        makes ComN (1 to 16) open DEVICE, an absolute path
                      such as /dev/rfcomm0 or /dev/serial/by-id/...; a
                      /dev/pts/N terminal only with --force, since it passes
                      to the program that gets it next
</translation>
    </message>
    <message>
        <source>  -d, --device PERCORSO
                      apre PERCORSO direttamente, senza la tabella delle porte;
                      non insieme a --port
</source>
        <translation>  -d, --device PATH
                      opens PATH directly, without the port table; not
                      together with --port
</translation>
    </message>
    <message>
        <source>  -d, --device PORTA  apre la PORTA di Windows (come COM3) direttamente, senza
                      la tabella delle porte
</source>
        <translation>  -d, --device PORT   opens the Windows PORT (such as COM3) directly, without
                      the port table
</translation>
    </message>
    <message>
        <source>opzione ripetuta: %1</source>
        <translation>repeated option: %1</translation>
    </message>
</context>
<context>
    <name>Device</name>
    <message>
        <source>la porta Com%1 non apre nulla finché non è assegnata a un dispositivo (morvane-ctl map %1 DISPOSITIVO, o la finestra &quot;Porte seriali&quot; del pannello)</source>
        <translation>port Com%1 opens nothing until it is bound to a device (morvane-ctl map %1 DEVICE, or the panel&apos;s &quot;Serial ports&quot; window)</translation>
    </message>
    <message>
        <source>%1 è la console del sistema: %2</source>
        <translation>%1 is the system console: %2</translation>
    </message>
    <message>
        <source>non assegnata: console del sistema</source>
        <translation>unbound: system console</translation>
    </message>
    <message>
        <source>Dietro %1 non c&apos;è una porta seriale: %2</source>
        <translation>There is no serial port behind %1: %2</translation>
    </message>
    <message>
        <source>non assegnata: nessuna porta seriale</source>
        <translation>unbound: no serial port</translation>
    </message>
    <message>
        <source>Non si sa se %1 sia la console del sistema: %2</source>
        <translation>Whether %1 is the system console is not known: %2</translation>
    </message>
    <message>
        <source>non assegnata: forse la console</source>
        <translation>unbound: perhaps the console</translation>
    </message>
    <message>
        <source>Collegamento Bluetooth (rfcomm)</source>
        <translation>Bluetooth link (rfcomm)</translation>
    </message>
    <message>
        <source>Attenzione</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Nessuna risposta dal BX24 o dal modulo Bluetooth</source>
        <translation>No answer from the BX24 or the Bluetooth module</translation>
    </message>
    <message>
        <source>STATO COM %1: Connesso</source>
        <translation>COM STATUS %1: Connected</translation>
    </message>
    <message>
        <source>STATO COM %1: Disconnesso</source>
        <translation>COM STATUS %1: Disconnected</translation>
    </message>
    <message>
        <source>La porta Com%1 non si è aperta</source>
        <translation>Port Com%1 did not open</translation>
    </message>
    <message>
        <source>uscita %1 non accesa: l&apos;uscita %2 dello stesso gruppo non ha confermato lo spegnimento</source>
        <translation>output %1 not switched on: output %2 of the same group did not confirm it was off</translation>
    </message>
    <message>
        <source>La porta è cambiata da Com%1 a Com%2 mentre il comando aspettava la linea: il comando non è stato inviato</source>
        <translation>The port changed from Com%1 to Com%2 while the command waited for the line: the command was not sent</translation>
    </message>
    <message>
        <source>processo %1</source>
        <translation>process %1</translation>
    </message>
    <message>
        <source>%1, processo %2</source>
        <translation>%1, process %2</translation>
    </message>
    <message>
        <source>, sul computer %1</source>
        <translation>, on computer %1</translation>
    </message>
    <message>
        <source>il file di blocco %1 non è valido e questo utente non può toglierlo</source>
        <translation>the lock file %1 is not valid and this user cannot remove it</translation>
    </message>
    <message>
        <source>il file di blocco %1, appena creato da un altro programma</source>
        <translation>the lock file %1, just made by another program</translation>
    </message>
    <message>
        <source>Impostazioni della porta non valide &quot;%1&quot;: %2</source>
        <translation>Invalid port settings &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>servono quattro campi separati da virgole</source>
        <translation>four fields separated by commas are needed</translation>
    </message>
    <message>
        <source>la velocità deve essere un numero intero</source>
        <translation>the speed must be a whole number</translation>
    </message>
    <message>
        <source>velocità fuori dai limiti</source>
        <translation>speed out of range</translation>
    </message>
    <message>
        <source>la parità deve essere n, e, o, m oppure s</source>
        <translation>the parity must be n, e, o, m or s</translation>
    </message>
    <message>
        <source>i bit di dati devono essere da 4 a 8</source>
        <translation>the data bits must be from 4 to 8</translation>
    </message>
    <message>
        <source>i bit di stop devono essere 1, 1.5 oppure 2</source>
        <translation>the stop bits must be 1, 1.5 or 2</translation>
    </message>
    <message>
        <source>il nome è vuoto</source>
        <translation>the name is empty</translation>
    </message>
    <message>
        <source>il nome contiene caratteri di controllo: &quot;%1&quot;</source>
        <translation>the name contains control characters: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>il nome è troppo lungo: %1 caratteri, al massimo %2</source>
        <translation>the name is too long: %1 characters, at most %2</translation>
    </message>
    <message>
        <source>Scegliere o scrivere il dispositivo da assegnare</source>
        <translation>Choose or type the device to bind</translation>
    </message>
    <message>
        <source>Nome del dispositivo troppo lungo (%1 caratteri, al massimo %2): &quot;%3&quot;</source>
        <translation>Device name too long (%1 characters, at most %2): &quot;%3&quot;</translation>
    </message>
    <message>
        <source>Il nome del dispositivo contiene caratteri non ammessi: &quot;%1&quot;</source>
        <translation>The device name contains characters that are not allowed: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Il dispositivo deve essere un percorso assoluto, come /dev/rfcomm0: &quot;%1&quot;</source>
        <translation>The device must be an absolute path, such as /dev/rfcomm0: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1 non è un dispositivo a caratteri, come una porta seriale</source>
        <translation>%1 is not a character device, such as a serial port</translation>
    </message>
    <message>
        <source>Il dispositivo deve essere una porta COM, come COM3: &quot;%1&quot;</source>
        <translation>The device must be a COM port, such as COM3: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>questo utente</source>
        <translation>this user</translation>
    </message>
    <message>
        <source>l&apos;utente %1</source>
        <translation>user %1</translation>
    </message>
    <message>
        <source>il sistema nega il permesso</source>
        <translation>the system denies permission</translation>
    </message>
    <message>
        <source>il dispositivo è riservato all&apos;amministratore (gruppo &quot;%1&quot;)</source>
        <translation>the device is reserved to the administrator (group &quot;%1&quot;)</translation>
    </message>
    <message>
        <source>il dispositivo è del gruppo &quot;%1&quot; e %2 non ne fa parte. Aggiungersi al gruppo (sudo usermod -aG %1 %3), poi uscire dalla sessione e rientrare</source>
        <translation>the device belongs to group &quot;%1&quot; and %2 is not a member. Join the group (sudo usermod -aG %1 %3), then log out and back in</translation>
    </message>
    <message>
        <source>il dispositivo è del gruppo &quot;%1&quot;; %2 è nel gruppo, ma questa sessione non lo sa ancora: uscire dalla sessione e rientrare</source>
        <translation>the device belongs to group &quot;%1&quot;; %2 is in the group, but this session does not know it yet: log out and back in</translation>
    </message>
    <message>
        <source>il dispositivo non concede lettura e scrittura al gruppo &quot;%1&quot;</source>
        <translation>the device does not grant read and write to group &quot;%1&quot;</translation>
    </message>
    <message>
        <source>La porta Com%1 (%2)</source>
        <translation>Port Com%1 (%2)</translation>
    </message>
    <message>
        <source>Il dispositivo %1</source>
        <translation>The device %1</translation>
    </message>
    <message>
        <source>%1 non risponde: nessun dispositivo collegato a quel nome</source>
        <translation>%1 does not answer: no device is attached to that name</translation>
    </message>
    <message>
        <source>%1 è %2 da un altro programma%3</source>
        <translation>%1 is %2 by another program%3</translation>
    </message>
    <message>
        <source>occupata</source>
        <translation>in use</translation>
    </message>
    <message>
        <source>occupato</source>
        <translation>in use</translation>
    </message>
    <message>
        <source>%1 non è %2 a questo utente: %3</source>
        <translation>%1 is not %2 to this user: %3</translation>
    </message>
    <message>
        <source>accessibile</source>
        <translation>accessible</translation>
    </message>
    <message>
        <source>%1 non si collega: il dispositivo Bluetooth è spento, troppo lontano o non associato</source>
        <translation>%1 does not connect: the Bluetooth device is off, too far away or not paired</translation>
    </message>
    <message>
        <source>%1 non risponde: errore di ingresso/uscita (nessuna linea seriale dietro quel nome, o adattatore guasto)</source>
        <translation>%1 does not answer: input/output error (no serial line behind that name, or a faulty adapter)</translation>
    </message>
    <message>
        <source> (errore di sistema %1)</source>
        <translation> (system error %1)</translation>
    </message>
    <message>
        <source>Impossibile aprire la porta Com%1 (%2): il sistema rifiuta l&apos;apertura%3</source>
        <translation>Cannot open port Com%1 (%2): the system refuses to open it%3</translation>
    </message>
    <message>
        <source>Impossibile aprire il dispositivo %1: il sistema rifiuta l&apos;apertura%2</source>
        <translation>Cannot open the device %1: the system refuses to open it%2</translation>
    </message>
    <message>
        <source>dispositivo non trovato</source>
        <translation>device not found</translation>
    </message>
    <message>
        <source>permesso negato o dispositivo occupato</source>
        <translation>permission denied or device busy</translation>
    </message>
    <message>
        <source>la porta è già aperta</source>
        <translation>the port is already open</translation>
    </message>
    <message>
        <source>errore di scrittura sulla linea</source>
        <translation>write error on the line</translation>
    </message>
    <message>
        <source>errore di lettura dalla linea</source>
        <translation>read error on the line</translation>
    </message>
    <message>
        <source>il dispositivo non è più disponibile</source>
        <translation>the device is no longer available</translation>
    </message>
    <message>
        <source>operazione non gestita da questo dispositivo</source>
        <translation>operation not supported by this device</translation>
    </message>
    <message>
        <source>tempo scaduto</source>
        <translation>timed out</translation>
    </message>
    <message>
        <source>la porta non è aperta</source>
        <translation>the port is not open</translation>
    </message>
    <message>
        <source>errore sconosciuto della porta</source>
        <translation>unknown port error</translation>
    </message>
    <message>
        <source>presente</source>
        <translation>present</translation>
    </message>
    <message>
        <source>non trovato</source>
        <translation>not found</translation>
    </message>
    <message>
        <source>presente, non accessibile</source>
        <translation>present, not accessible</translation>
    </message>
    <message>
        <source>presente, non accessibile: gruppo %1</source>
        <translation>present, not accessible: group %1</translation>
    </message>
    <message>
        <source>occupato: %1</source>
        <translation>in use: %1</translation>
    </message>
    <message>
        <source>occupato dal processo %1</source>
        <translation>in use by process %1</translation>
    </message>
    <message>
        <source>occupato da %1, processo %2</source>
        <translation>in use by %1, process %2</translation>
    </message>
    <message>
        <source>gruppi non validi: &quot;%1&quot; (ad esempio 1+2,3+4)</source>
        <translation>invalid groups: &quot;%1&quot; (for example 1+2,3+4)</translation>
    </message>
    <message>
        <source>gruppi non validi: &quot;%1&quot; (uscite da 1 a %2, unite da + e separate da virgole, ad esempio 1+2,3+4)</source>
        <translation>invalid groups: &quot;%1&quot; (outputs 1 to %2, joined by + and separated by commas, for example 1+2,3+4)</translation>
    </message>
    <message>
        <source>gruppi non validi: &quot;%1&quot; (l&apos;uscita %2 compare più di una volta)</source>
        <translation>invalid groups: &quot;%1&quot; (output %2 appears more than once)</translation>
    </message>
    <message>
        <source>gruppi non validi: &quot;%1&quot; (un gruppo ha almeno due uscite)</source>
        <translation>invalid groups: &quot;%1&quot; (a group has at least two outputs)</translation>
    </message>
    <message>
        <source>durata massima non valida: &quot;%1&quot; (secondi, da 0.001 a %2, con il punto per i decimali, oppure off)</source>
        <translation>invalid maximum duration: &quot;%1&quot; (seconds, from 0.001 to %2, with a point for decimals, or off)</translation>
    </message>
    <message>
        <source>%1=&quot;%2&quot; ignorato: %3</source>
        <translation>%1=&quot;%2&quot; ignored: %3</translation>
    </message>
    <message>
        <source>%1=&quot;%2&quot; ignorato: millisecondi da 0 a %3, vale %4</source>
        <translation>%1=&quot;%2&quot; ignored: milliseconds from 0 to %3, it is %4</translation>
    </message>
    <message>
        <source>adattatore scollegato, collegamento Bluetooth perso o l&apos;altro capo ha chiuso la linea</source>
        <translation>adapter unplugged, Bluetooth link lost or the other end closed the line</translation>
    </message>
    <message>
        <source>La linea non gestisce %1 bit di dati su questa piattaforma</source>
        <translation>The line does not handle %1 data bits on this platform</translation>
    </message>
    <message>
        <source>La linea non gestisce 1,5 bit di stop con %1 bit di dati su questa piattaforma (solo con 5)</source>
        <translation>The line does not handle 1.5 stop bits with %1 data bits on this platform (only with 5)</translation>
    </message>
    <message>
        <source>Numero di porta non valido: %1</source>
        <translation>Invalid port number: %1</translation>
    </message>
    <message>
        <source>La porta è aperta: il numero si cambia solo a porta chiusa</source>
        <translation>The port is open: the number changes only with the port closed</translation>
    </message>
    <message>
        <source>La linea rifiuta le impostazioni %1</source>
        <translation>The line refuses the settings %1</translation>
    </message>
    <message>
        <source>Controllo di flusso non valido: %1 (ammessi da 0 a 3)</source>
        <translation>Invalid flow control: %1 (allowed from 0 to 3)</translation>
    </message>
    <message>
        <source>La linea non accetta il controllo di flusso %1</source>
        <translation>The line does not accept flow control %1</translation>
    </message>
    <message>
        <source>La porta Com%1 (%2) non è un dispositivo a caratteri, come una porta seriale</source>
        <translation>Port Com%1 (%2) is not a character device, such as a serial port</translation>
    </message>
    <message>
        <source>La porta Com%1 (%2) non è una porta seriale</source>
        <translation>Port Com%1 (%2) is not a serial port</translation>
    </message>
    <message>
        <source>La linea della porta Com%1 rifiuta le impostazioni %2</source>
        <translation>The line of port Com%1 refuses the settings %2</translation>
    </message>
    <message>
        <source>La linea della porta Com%1 (%2) si è interrotta: %3</source>
        <translation>The line of port Com%1 (%2) broke: %3</translation>
    </message>
    <message>
        <source>La porta non è aperta</source>
        <translation>The port is not open</translation>
    </message>
    <message>
        <source>Invio alla porta non riuscito: %1</source>
        <translation>Sending to the port failed: %1</translation>
    </message>
    <message>
        <source>Il driver della porta rifiuta le impostazioni %1</source>
        <translation>The port&apos;s driver refuses the settings %1</translation>
    </message>
    <message>
        <source>La linea non accetta RTS/CTS insieme a XON/XOFF</source>
        <translation>The line does not accept RTS/CTS together with XON/XOFF</translation>
    </message>
    <message>
        <source>Il driver della porta Com%1 rifiuta le impostazioni %2</source>
        <translation>The driver of port Com%1 refuses the settings %2</translation>
    </message>
    <message>
        <source>La porta Com%1 è già aperta</source>
        <translation>Port Com%1 is already open</translation>
    </message>
    <message>
        <source>Invio alla porta non riuscito</source>
        <translation>Sending to the port failed</translation>
    </message>
    <message>
        <source>Il dispositivo %1 non esiste</source>
        <translation>The device %1 does not exist</translation>
    </message>
    <message>
        <source>%1 non esiste</source>
        <translation>%1 does not exist</translation>
    </message>
    <message>
        <source>%1 è %2: %3</source>
        <translation>%1 is %2: %3</translation>
    </message>
</context>
<context>
    <name>InfoApp</name>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Apre l&apos;indirizzo nel browser</source>
        <translation>Opens the address in the browser</translation>
    </message>
</context>
<context>
    <name>Lamp</name>
    <message>
        <source>acceso</source>
        <translation>on</translation>
    </message>
    <message>
        <source>spento</source>
        <translation>off</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Opzioni</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Setup COM</source>
        <translation>Setup COM</translation>
    </message>
    <message>
        <source>Porte seriali</source>
        <translation>Serial ports</translation>
    </message>
    <message>
        <source>?</source>
        <translation>?</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Impostazioni di sicurezza non valide, non applicate:
%1</source>
        <translation>Safety settings not valid, not applied:
%1</translation>
    </message>
    <message>
        <source>Barra degli strumenti</source>
        <translation>Tool bar</translation>
    </message>
    <message>
        <source>Altri pulsanti della barra</source>
        <translation>More tool bar buttons</translation>
    </message>
</context>
<context>
    <name>Ports</name>
    <message>
        <source>Scegliere una porta da Com1 a Com%1 (non %2)</source>
        <translation>Choose a port from Com1 to Com%1 (not %2)</translation>
    </message>
    <message>
        <source>Assegnazione di Com%1 non salvata: %2</source>
        <translation>Binding of Com%1 not saved: %2</translation>
    </message>
    <message>
        <source>Assegnazione di Com%1 non rimossa: %2</source>
        <translation>Binding of Com%1 not removed: %2</translation>
    </message>
</context>
<context>
    <name>PortsForm</name>
    <message>
        <source>Porte seriali</source>
        <translation>Serial ports</translation>
    </message>
    <message>
        <source>&amp;Porte</source>
        <translation>&amp;Ports</translation>
    </message>
    <message>
        <source>Porta</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Dispositivo</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Stato</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Porte</source>
        <translation>Ports</translation>
    </message>
    <message>
        <source>D&amp;ispositivi trovati</source>
        <translation>Devices &amp;found</translation>
    </message>
    <message>
        <source>Descrizione</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Produttore</source>
        <translation>Vendor</translation>
    </message>
    <message>
        <source>Numero di serie</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Dispositivi trovati</source>
        <translation>Devices found</translation>
    </message>
    <message>
        <source>P&amp;orta:</source>
        <translation>P&amp;ort:</translation>
    </message>
    <message>
        <source>&amp;Dispositivo:</source>
        <translation>&amp;Device:</translation>
    </message>
    <message>
        <source>&amp;Assegna</source>
        <translation>&amp;Bind</translation>
    </message>
    <message>
        <source>&amp;Rimuovi</source>
        <translation>&amp;Remove</translation>
    </message>
    <message>
        <source>Assegna alla porta scelta il dispositivo scelto</source>
        <translation>Binds the chosen device to the chosen port</translation>
    </message>
    <message>
        <source>Toglie l&apos;assegnazione della porta scelta, che torna al dispositivo predefinito</source>
        <translation>Removes the binding of the chosen port, which goes back to its default device</translation>
    </message>
    <message>
        <source>Dopo l&apos;assegnazione scegliere la stessa porta in &quot;Setup COM&quot;.</source>
        <translation>After binding, choose the same port in &quot;Setup COM&quot;.</translation>
    </message>
    <message>
        <source>&amp;Chiudi</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>nessuno</source>
        <translation>none</translation>
    </message>
    <message>
        <source>%1 (predefinito)</source>
        <translation>%1 (default)</translation>
    </message>
    <message>
        <source>%1, assegnato nella mappa delle porte</source>
        <translation>%1, bound in the port map</translation>
    </message>
    <message>
        <source>%1, il nome predefinito di %2</source>
        <translation>%1, the default name of %2</translation>
    </message>
    <message>
        <source>%1, nome stabile di %2</source>
        <translation>%1, stable name of %2</translation>
    </message>
    <message>
        <source>%1, meglio assegnare il nome stabile %2</source>
        <translation>%1, better bind the stable name %2</translation>
    </message>
    <message>
        <source>&amp;Usa come porta del pannello</source>
        <translation>&amp;Use as the panel&apos;s port</translation>
    </message>
    <message>
        <source>&amp;Non ora</source>
        <translation>&amp;Not now</translation>
    </message>
    <message>
        <source>Applica e salva la porta come &quot;Setup COM&quot; con OK, con le impostazioni di ora</source>
        <translation>Applies and saves the port as &quot;Setup COM&quot; with OK would, with the settings as they are now</translation>
    </message>
    <message>
        <source>Lascia la porta del pannello com&apos;è</source>
        <translation>Leaves the panel&apos;s port as it is</translation>
    </message>
    <message>
        <source>Com%1 è già la porta del pannello.</source>
        <translation>Com%1 already is the panel&apos;s port.</translation>
    </message>
    <message>
        <source>Usare Com%1 come porta del pannello? È come sceglierla in &quot;Setup COM&quot; e premere OK.</source>
        <translation>Use Com%1 as the panel&apos;s port? It is the same as choosing it in &quot;Setup COM&quot; and pressing OK.</translation>
    </message>
    <message>
        <source>Com%1 è ora la porta del pannello.</source>
        <translation>Com%1 is now the panel&apos;s port.</translation>
    </message>
</context>
<context>
    <name>Service</name>
    <message>
        <source>MQTT: connessione al broker persa (%1); riprovo</source>
        <translation>MQTT: connection to the broker lost (%1); trying again</translation>
    </message>
    <message>
        <source>MQTT: connessione al broker non riuscita (%1); riprovo</source>
        <translation>MQTT: connection to the broker failed (%1); trying again</translation>
    </message>
    <message>
        <source>MQTT: connesso al broker (MQTT %1) come %2</source>
        <translation>MQTT: connected to the broker (MQTT %1) as %2</translation>
    </message>
    <message>
        <source>MQTT: il broker non parla MQTT 5: un comando conservato che arriva mentre il servizio è connesso non si distingue da uno nuovo</source>
        <translation>MQTT: the broker does not speak MQTT 5: a retained command that arrives while the service is connected cannot be told from a new one</translation>
    </message>
    <message>
        <source>MQTT: Home Assistant è di nuovo in linea; invio di nuovo tutto</source>
        <translation>MQTT: Home Assistant is online again; sending everything again</translation>
    </message>
    <message>
        <source>MQTT: comando non valido su %1: &quot;%2&quot; (ON o OFF, oppure {&quot;1&quot;:&quot;ON&quot;,...})</source>
        <translation>MQTT: invalid command on %1: &quot;%2&quot; (ON or OFF, or {&quot;1&quot;:&quot;ON&quot;,...})</translation>
    </message>
    <message>
        <source>MQTT: comando conservato (retain) ignorato su %1; lo tolgo dal broker</source>
        <translation>MQTT: retained command ignored on %1; removing it from the broker</translation>
    </message>
    <message>
        <source>MQTT: comando su %1 non eseguito: %2</source>
        <translation>MQTT: command on %1 not carried out: %2</translation>
    </message>
    <message>
        <source>la password non va sulla riga di comando: usa --mqtt-password-file FILE</source>
        <translation>the password does not go on the command line: use --mqtt-password-file FILE</translation>
    </message>
    <message>
        <source>manca il valore di %1</source>
        <translation>missing value for %1</translation>
    </message>
    <message>
        <source>opzione ripetuta: %1</source>
        <translation>repeated option: %1</translation>
    </message>
    <message>
        <source>indirizzo del broker MQTT non valido: %1 (serve HOST:PORTA, come 127.0.0.1:1883 o [::1]:1883)</source>
        <translation>invalid MQTT broker address: %1 (HOST:PORT needed, such as 127.0.0.1:1883 or [::1]:1883)</translation>
    </message>
    <message>
        <source>prefisso MQTT non valido: %1 (lettere, cifre, &quot;_&quot; e &quot;-&quot;, parti separate da &quot;/&quot;)</source>
        <translation>invalid MQTT prefix: %1 (letters, digits, &quot;_&quot; and &quot;-&quot;, parts separated by &quot;/&quot;)</translation>
    </message>
    <message>
        <source>nome utente MQTT non valido</source>
        <translation>invalid MQTT user name</translation>
    </message>
    <message>
        <source>la password andrebbe in chiaro a un broker fuori da questa macchina: usa --mqtt-tls o --mqtt-ca FILE</source>
        <translation>the password would go in clear text to a broker off this machine: use --mqtt-tls or --mqtt-ca FILE</translation>
    </message>
    <message>
        <source>con più porte --mqtt-id vuole PORTA=ID, come 3=pompe</source>
        <translation>with several ports --mqtt-id wants PORT=ID, such as 3=pumps</translation>
    </message>
    <message>
        <source>id MQTT non valido: %1 (da 1 a 64 tra lettere, cifre, &quot;_&quot; e &quot;-&quot;)</source>
        <translation>invalid MQTT id: %1 (1 to 64 letters, digits, &quot;_&quot; and &quot;-&quot;)</translation>
    </message>
    <message>
        <source>id MQTT ripetuto per la porta %1</source>
        <translation>MQTT id repeated for port %1</translation>
    </message>
    <message>
        <source>questa macchina non ha un id né un nome: serve --mqtt-id</source>
        <translation>this machine has neither an id nor a name: --mqtt-id is needed</translation>
    </message>
    <message>
        <source>due porte con lo stesso id MQTT: %1</source>
        <translation>two ports with the same MQTT id: %1</translation>
    </message>
    <message>
        <source>  --mqtt HOST:PORTA         collega le schede a un broker MQTT e a Home Assistant
  --mqtt-user NOME          il nome utente sul broker
  --mqtt-password-file FILE la password, letta da un file che solo il suo
                            proprietario può leggere (mai sulla riga di comando)
  --mqtt-tls                TLS con i certificati del sistema
  --mqtt-ca FILE            TLS con questo certificato di autorità
  --mqtt-id ID              l&apos;id della scheda negli argomenti (PORTA=ID con più
                            porte); predefinito: fisso per macchina e porta
  --mqtt-prefix PREFISSO    il prefisso di discovery di Home Assistant
                            (predefinito homeassistant)
</source>
        <translation>  --mqtt HOST:PORT          connects the boards to an MQTT broker and Home Assistant
  --mqtt-user NAME          the user name on the broker
  --mqtt-password-file FILE the password, read from a file only its owner can
                            read (never on the command line)
  --mqtt-tls                TLS with the system&apos;s certificates
  --mqtt-ca FILE            TLS with this certificate authority
  --mqtt-id ID              the board&apos;s id in the topics (PORT=ID with several
                            ports); default: fixed per machine and port
  --mqtt-prefix PREFIX      Home Assistant&apos;s discovery prefix
                            (default homeassistant)
</translation>
    </message>
    <message>
        <source>nome del broker sconosciuto</source>
        <translation>unknown broker name</translation>
    </message>
    <message>
        <source>TLS non riuscito (certificato non valido o non fidato?)</source>
        <translation>TLS failed (certificate invalid or not trusted?)</translation>
    </message>
    <message>
        <source>connessione caduta</source>
        <translation>connection dropped</translation>
    </message>
    <message>
        <source>non connesso</source>
        <translation>not connected</translation>
    </message>
    <message>
        <source>errore di protocollo</source>
        <translation>protocol error</translation>
    </message>
    <message>
        <source>il broker non risponde</source>
        <translation>the broker does not answer</translation>
    </message>
    <message>
        <source>broker non raggiungibile o connessione rifiutata</source>
        <translation>broker unreachable or connection refused</translation>
    </message>
    <message>
        <source>errore %1</source>
        <translation>error %1</translation>
    </message>
    <message>
        <source>versione del protocollo non accettata</source>
        <translation>protocol version not accepted</translation>
    </message>
    <message>
        <source>id del client non accettato</source>
        <translation>client id not accepted</translation>
    </message>
    <message>
        <source>nome utente o password non accettati</source>
        <translation>user name or password not accepted</translation>
    </message>
    <message>
        <source>connessione rifiutata dal broker (codice %1)</source>
        <translation>connection refused by the broker (code %1)</translation>
    </message>
    <message>
        <source>memoria esaurita</source>
        <translation>out of memory</translation>
    </message>
    <message>
        <source>il file della password MQTT non esiste: %1</source>
        <translation>the MQTT password file does not exist: %1</translation>
    </message>
    <message>
        <source>il file della password MQTT non si apre: %1</source>
        <translation>the MQTT password file does not open: %1</translation>
    </message>
    <message>
        <source>il file della password MQTT non è un file normale: %1</source>
        <translation>the MQTT password file is not a regular file: %1</translation>
    </message>
    <message>
        <source>il file della password MQTT è leggibile da altri utenti: %1 (chmod 600)</source>
        <translation>the MQTT password file is readable by other users: %1 (chmod 600)</translation>
    </message>
    <message>
        <source>il file della password MQTT supera %1 byte: %2</source>
        <translation>the MQTT password file is larger than %1 bytes: %2</translation>
    </message>
    <message>
        <source>il file della password MQTT è vuoto: %1</source>
        <translation>the MQTT password file is empty: %1</translation>
    </message>
    <message>
        <source>il file della password MQTT ha più di una riga: %1</source>
        <translation>the MQTT password file has more than one line: %1</translation>
    </message>
    <message>
        <source>opzione sconosciuta: %1</source>
        <translation>unknown option: %1</translation>
    </message>
    <message>
        <source>numero di porta non valido: %1 (ammessi da %2 a %3)</source>
        <translation>invalid port number: %1 (allowed from %2 to %3)</translation>
    </message>
    <message>
        <source>porta ripetuta: %1</source>
        <translation>repeated port: %1</translation>
    </message>
    <message>
        <source>indirizzo di ascolto non valido: %1 (serve INDIRIZZO:PORTA, come 127.0.0.1:8624 o [::1]:8624)</source>
        <translation>invalid listen address: %1 (ADDRESS:PORT needed, such as 127.0.0.1:8624 or [::1]:8624)</translation>
    </message>
    <message>
        <source>Uso: morvaned [--listen INDIRIZZO:PORTA] [--port N]... [--print-token] [--mqtt HOST:PORTA ...]
Rende la scheda raggiungibile in rete: un&apos;API HTTP/JSON, gli eventi e una pagina web.

  --listen INDIRIZZO:PORTA  dove ascoltare (predefinito 127.0.0.1:8624); fuori
                            dal loopback ogni richiesta /api vuole il token
  --port N                  una porta Com da servire (da 1 a 16), anche più volte;
                            predefinita la porta salvata dal pannello, altrimenti 1
  --print-token             stampa il token di accesso ed esce
</source>
        <translation>Usage: morvaned [--listen ADDRESS:PORT] [--port N]... [--print-token] [--mqtt HOST:PORT ...]
Makes the board reachable on the network: an HTTP/JSON API, its events and a web page.

  --listen ADDRESS:PORT     where to listen (default 127.0.0.1:8624); off the
                            loopback every /api request needs the token
  --port N                  a Com port to serve (1 to 16), may be repeated;
                            default the port saved by the panel, otherwise 1
  --print-token             prints the access token and exits
</translation>
    </message>
    <message>
        <source>  -h, --help                questo aiuto
  -V, --version             la versione

Resta in primo piano fino a SIGTERM o SIGINT. &quot;man morvaned&quot; descrive l&apos;API.
</source>
        <translation>  -h, --help                this help
  -V, --version             the version

Stays in the foreground until SIGTERM or SIGINT. &quot;man morvaned&quot; describes the API.
</translation>
    </message>
    <message>
        <source>&quot;morvaned --help&quot; spiega l&apos;uso.
</source>
        <translation>&quot;morvaned --help&quot; explains the usage.
</translation>
    </message>
    <message>
        <source>Numero di porta salvato non valido: &quot;%1&quot;</source>
        <translation>Invalid saved port number: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>impossibile ascoltare su %1:%2 (indirizzo non di questa macchina, o porta già in uso)</source>
        <translation>cannot listen on %1:%2 (an address not of this machine, or the port already in use)</translation>
    </message>
    <message>
        <source>attenzione: %1 è un indirizzo pubblico; chiunque lo raggiunga può provare il token, e il traffico non è cifrato</source>
        <translation>warning: %1 is a public address; anyone who reaches it can try the token, and the traffic is not encrypted</translation>
    </message>
    <message>
        <source>in ascolto su http://%1:%2/</source>
        <translation>listening on http://%1:%2/</translation>
    </message>
    <message>
        <source>MQTT: broker %1:%2%3, %4</source>
        <translation>MQTT: broker %1:%2%3, %4</translation>
    </message>
    <message>
        <source>Controllo di flusso salvato non valido: &quot;%1&quot;</source>
        <translation>Invalid saved flow control: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1 (riprovato per %2 s)</source>
        <translation>%1 (tried again for %2 s)</translation>
    </message>
    <message>
        <source>%1: la risposta %2 non contiene un valore di stato (da -32768 a 32767)</source>
        <translation>%1: the answer %2 holds no status value (from -32768 to 32767)</translation>
    </message>
    <message>
        <source>Com%1: uscita %2 spenta alla chiusura (%3 in sospeso)</source>
        <translation>Com%1: output %2 switched off at shutdown (%3 pending)</translation>
    </message>
    <message>
        <source>Com%1: uscita %2 non spenta alla chiusura (%3 in sospeso): la scheda non ha risposto</source>
        <translation>Com%1: output %2 not switched off at shutdown (%3 pending): the board did not answer</translation>
    </message>
    <message>
        <source>spegnimento per MaxOn</source>
        <translation>switch-off for MaxOn</translation>
    </message>
    <message>
        <source>fine dell&apos;impulso</source>
        <translation>end of the pulse</translation>
    </message>
    <message>
        <source>il file del token %1 non si può leggere</source>
        <translation>the token file %1 cannot be read</translation>
    </message>
    <message>
        <source>il file del token %1 non è un file di questo utente</source>
        <translation>the token file %1 is not a file of this user</translation>
    </message>
    <message>
        <source>il file del token %1 è accessibile ad altri utenti (serve il modo 0600)</source>
        <translation>the token file %1 is accessible to other users (mode 0600 needed)</translation>
    </message>
    <message>
        <source>il file del token %1 non contiene un token valido</source>
        <translation>the token file %1 holds no valid token</translation>
    </message>
    <message>
        <source>la cartella %1 non si può creare</source>
        <translation>the folder %1 cannot be made</translation>
    </message>
    <message>
        <source>il file del token %1 non si può scrivere</source>
        <translation>the token file %1 cannot be written</translation>
    </message>
    <message>
        <source>MQTT non disponibile: questa versione di morvaned è senza client MQTT</source>
        <translation>MQTT not available: this build of morvaned has no MQTT client</translation>
    </message>
    <message>
        <source>MQTT con TLS non disponibile: questa versione di morvaned è senza TLS</source>
        <translation>MQTT with TLS not available: this build of morvaned has no TLS</translation>
    </message>
    <message>
        <source>il file del token %1 non è un file normale</source>
        <translation>the token file %1 is not a regular file</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source>Numero di porta salvato non valido: &quot;%1&quot;</source>
        <translation>Invalid saved port number: &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>Store</name>
    <message>
        <source>spazio esaurito sul disco</source>
        <translation>no space left on the disk</translation>
    </message>
    <message>
        <source>permesso negato</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>il disco è di sola lettura</source>
        <translation>the disk is read-only</translation>
    </message>
    <message>
        <source>la cartella non esiste</source>
        <translation>the folder does not exist</translation>
    </message>
    <message>
        <source>troppi collegamenti simbolici</source>
        <translation>too many symbolic links</translation>
    </message>
    <message>
        <source>percorso troppo lungo</source>
        <translation>path too long</translation>
    </message>
    <message>
        <source>errore di lettura o scrittura del disco</source>
        <translation>disk read or write error</translation>
    </message>
    <message>
        <source>errore di sistema n. %1</source>
        <translation>system error no. %1</translation>
    </message>
    <message>
        <source>Il file delle impostazioni %1 è troppo grande (più di 1 MB) e non è stato letto: è rimasto com&apos;è. Il programma parte senza le impostazioni salvate.</source>
        <translation>The settings file %1 is too large (more than 1 MB) and was not read: it was left as it is. The program starts without the saved settings.</translation>
    </message>
    <message>
        <source>il file è di sola lettura (protetto dalla scrittura)</source>
        <translation>the file is read-only (write-protected)</translation>
    </message>
    <message>
        <source>il file è dell&apos;utente %1 e questo utente non può scriverlo</source>
        <translation>the file belongs to user %1 and this user cannot write it</translation>
    </message>
    <message>
        <source>non si può leggere (%1)</source>
        <translation>cannot be read (%1)</translation>
    </message>
    <message>
        <source>non è un file ordinario</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>è un collegamento simbolico a un file che non c&apos;è</source>
        <translation>a symbolic link to a file that does not exist</translation>
    </message>
    <message>
        <source>il file è dell&apos;utente %1 e un salvataggio di questo utente ne cambierebbe il proprietario</source>
        <translation>the file belongs to user %1 and a save by this user would change its owner</translation>
    </message>
    <message>
        <source>il file è del gruppo %1 e un salvataggio di questo utente ne cambierebbe il gruppo</source>
        <translation>the file belongs to group %1 and a save by this user would change its group</translation>
    </message>
    <message>
        <source>%1: le impostazioni sono in uso da un altro programma</source>
        <translation>%1: the settings are in use by another program</translation>
    </message>
    <message>
        <source>Impossibile salvare %1 in %2</source>
        <translation>Cannot save %1 in %2</translation>
    </message>
    <message>
        <source>Impossibile salvare %1: non c&apos;è una cartella dell&apos;utente in cui tenere le impostazioni (HOME non è impostata o non è un percorso assoluto)</source>
        <translation>Cannot save %1: there is no user folder to keep the settings in (HOME is not set or not an absolute path)</translation>
    </message>
    <message>
        <source>%1: la cartella non si può creare</source>
        <translation>%1: the folder cannot be made</translation>
    </message>
    <message>
        <source>%1: il file supererebbe 1 MB</source>
        <translation>%1: the file would exceed 1 MB</translation>
    </message>
    <message>
        <source>Impossibile salvare %1 nel registro (%2)</source>
        <translation>Cannot save %1 in the registry (%2)</translation>
    </message>
</context>
</TS>
