#!/usr/bin/env python3
"""The archive tool's commands on a server of the test's own: an archive from a file onto the server
and back, value by value; what is refused, and leaves nothing behind; what a bookkeeper's role may
do; signals, other programs' locks, and a line that breaks.

    archivio_server.py PROGRAMS"""
import csv
import itertools
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

import server

ODD = [('ABC   ', 'tab\tfine\nriga\\N\\.', 'è€😀\ufffe'), (' ABC', '{"a",NULL}', "'"), (None, '', None),
       ('', None, '  '), ('00743110157', '\r\n\v\b\x01\x7f', '\\')]
TOOL = os.path.abspath(sys.argv[1]) + '/anagparc-archivio'
failed = False


def check(good, *what):
    global failed
    if not good:
        failed = True
        print('archivio_server.py:', *what)


def run(*words):
    """The exit status and all that the tool says."""
    done = subprocess.run([TOOL, *words], capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def expect(status, text, *words):
    """`text` is a regular expression for the beginning of what is said."""
    got, said = run(*words)
    check(got == status and re.match(text, said), words, got, said)


def make(name, *statements):
    """A small archive in a file, with values and tables that the program wouldn't write."""
    shutil.copy('modello', name)
    with sqlite3.connect(name) as file:
        for statement in statements:
            file.execute(statement)
        file.executemany('INSERT INTO PERCPARCELLE (CFP, APARC_1, APARC_2) VALUES (?, ?, ?)', ODD)
        file.executemany('INSERT INTO QUADROLAUT (CFP, LORDO) VALUES (?, ?)', [row[:2] for row in ODD])
    return name


def content(name):
    """All rows in their order, all columns and indexes; names of other programs in small letters."""
    file = sqlite3.connect(name)
    tables = [name for name, in file.execute("SELECT name FROM sqlite_schema WHERE type = 'table'")]
    indexes = file.execute("SELECT m.name, m.tbl_name, l.\"unique\", x.seqno, x.name, x.coll FROM "
                           'sqlite_schema AS m JOIN pragma_index_list(m.tbl_name) AS l USING (name) '
                           'JOIN pragma_index_xinfo(m.name) AS x WHERE x.key ORDER BY 1, 4')
    return ([(name, [column[0] for column in rows.description], rows.fetchall())
             for name in tables for rows in [file.execute(f'SELECT * FROM "{name}" ORDER BY rowid')]],
            indexes.fetchall())


def tables(database):
    return int(cluster.sql("SELECT count(*) FROM pg_class WHERE relnamespace = 'public'::regnamespace "
                           "AND relkind = 'r'", database))


def address(database, user='postgres', host=None):
    return f'postgresql:///{database}?host={host or cluster.folder}&user={user}'


def refusals():
    make('buono')
    make('cattivo', "UPDATE PERCPARCELLE SET APARC_3 = 'M'",
         "INSERT INTO PERCPARCELLE (CFP, APARC_1, APARC_2) VALUES ('X', 'R' || char(0), CAST(X'E0' AS TEXT))",
         "INSERT INTO TABMIN_SA VALUES ('1', X'01')", 'CREATE TABLE altra (n)', 'INSERT INTO altra VALUES (7)')
    make('nomi', f'CREATE TABLE {"l" * 64} (x)', 'CREATE TABLE "a.b" (x)', 'CREATE TABLE a_B (x)',
         f'CREATE TABLE x ({"è" * 32}, c_d COLLATE RTRIM, "C.D", Xmin, "")', f'CREATE UNIQUE INDEX {"i" * 57} ON x (c_d)',
         'CREATE INDEX x_y ON x (c_d)', 'CREATE INDEX "X.Y" ON x (c_d)')
    cluster.sql('CREATE DATABASE vuoto')
    cluster.sql("CREATE DATABASE latino ENCODING 'LATIN1' TEMPLATE template0")
    cluster.sql('CREATE DATABASE pieno')
    cluster.sql('CREATE TABLE tabhelpdip (x text)', 'pieno')
    nothing = r'.*Sul server non è stato scritto niente\.\n$'
    with open('due_righe', 'w') as file:
        file.write(address('vuoto') + '\n' + address('pieno'))
    for text, *words in [
            (r'Tabella PERCPARCELLE, riga 1, percettore X R\? \ufffd: la colonna APARC_1 \(.*\) contiene un '
             r'carattere NUL\.\n.*, riga 1, .*: la colonna APARC_2 \(.*\) contiene byte che non sono un testo '
             r'UTF-8\.\nTabella TABMIN_SA, riga 1: la colonna descr_tmsa contiene dati binari, non un testo\.\n'
             r'Tabella altra, riga 1: la colonna n contiene un numero, non un testo\.\n'
             r'Valori che sul server non possono stare: 4\. Sul server non', 'cattivo', address('vuoto')),
            (f'La tabella {"l" * 64} sul server avrebbe un nome di 64 byte, e può averne al massimo 63: l+\\.\n'
             r'La tabella a_B sul server si chiamerebbe a_b, come la tabella a\.b\.\n'
             f'La colonna x\\.{"è" * 32} sul server .* di 64 byte, .*\n'
             r'La colonna x\.C\.D sul server si chiamerebbe c_d, come la colonna x\.c_d\.\n'
             r'La colonna x\.Xmin ha un nome che il server usa per sé\.\nLa colonna x\. non ha un nome\.\n'
             f'L\'indice {"i" * 57} sul server .* di 64 byte, .*: i+_ordine\\.\n'
             r'L\'indice X\.Y sul server si chiamerebbe x_y, come l\'indice x_y\.\n'
             'Nomi che sul server non possono stare: 8' + nothing, 'nomi', address('vuoto')),
            ('Nel database .* c\'è già la tabella tabhelpdip' + nothing, 'buono', address('pieno')),
            ('Il database .* non è in UTF8', 'buono', address('latino')),
            ('Il ruolo nessuno sul server non c\'è' + nothing, 'buono', address('vuoto'), '--ruolo=nessuno'),
            ('Il ruolo postgres amministra il server' + nothing, 'buono', address('vuoto'), '--ruolo=postgres'),
            (r"L'archivio postgresql:///pieno è già su un server", address('pieno'), address('vuoto')),
            ('"vuoto" non è l\'indirizzo di un database', 'buono', 'vuoto'),
            ('.*manca il database', 'buono', address('mancante'))]:
        expect(1, text, 'pubblica', *words)
    expect(1, r"L'indirizzo del server in due_righe non si capisce", 'verifica', 'due_righe')
    check((tables('vuoto'), tables('pieno'), tables('latino')) == (0, 1, 0), 'something was published')
    os.mkdir('ufficio')
    for text, uri in [(r'.*c\'è una password.*~/\.pgpass', 'postgresql://anna:segreta@server/s7702015'),
                      (r'.*manca il database', address('mancante')),
                      (r"L'archivio postgresql:///pieno non è adatto\. Tabella frontespizio: manca\.", address('pieno'))]:
        expect(1, text, 'collega', 'ufficio', uri)
        check(not os.listdir('ufficio'), 'a file after a refusal')
    os.mkdir('senza')
    open('senza/libpq.so.5', 'w').close()
    os.environ['LD_LIBRARY_PATH'] = 'senza'
    expect(1, r"L'archivio postgresql:///pieno sta su un server, .* manca .*la libreria libpq .*\(.*libpq",
           'verifica', address('pieno'))
    expect(0, '.*completo e integro', 'verifica', 'modello')
    del os.environ['LD_LIBRARY_PATH']


def there_and_back():
    make('partenza', "CREATE TABLE altra (x TEXT COLLATE RTRIM, y)", 'CREATE UNIQUE INDEX "altra.uno" ON altra (x)',
         "INSERT INTO altra VALUES ('a  ', NULL), ('b', '')", 'CREATE VIEW v AS SELECT 1',
         'CREATE INDEX parziale ON altra (y) WHERE y > 1')
    before = open('partenza', 'rb').read()
    cluster.sql('CREATE DATABASE s7702015')
    cluster.sql('CREATE ROLE percettori')
    cluster.sql('CREATE ROLE anna LOGIN IN ROLE percettori')
    expect(0, r"L'indice parziale, .* resta fuori\.\nLa vista v, .* resta fuori\.\nPubblicato .* tabelle 30, righe \d+\.\n"
           r'Il ruolo percettori può lavorarci', 'pubblica', 'partenza', address('s7702015'), '--ruolo', 'percettori')
    check(open('partenza', 'rb').read() == before, 'the file has changed')
    expect(0, r'Scritto il file ufficio/S7702015.MDB: .*\nManca ancora il modello', 'collega', 'ufficio',
           address('s7702015', 'anna'))
    expect(1, '.*esiste già', 'collega', 'ufficio', address('s7702015'))
    for archive in (address('s7702015', 'anna'), 'ufficio/S7702015.MDB'):
        expect(0, r'.*: archivio completo e integro\.', 'verifica', archive)
    expect(0, 'Copiato', 'copia', 'ufficio/S7702015.MDB', 'ritorno')
    expect(0, '.*completo e integro', 'verifica', 'ritorno')
    with sqlite3.connect('partenza') as file:
        file.execute('DROP INDEX parziale')
    check(content('partenza') == content('ritorno'), 'what came back differs')


def exchange():
    """The same import leaves the same recipients in a file and on a server."""
    odd = 'ABC\tx', '"\\\\{NULL}"\', è', ''
    with open('nuovi.csv', 'w', newline='') as file:
        out = csv.writer(file, quoting=csv.QUOTE_ALL)
        columns = ['CFP', *(f'APARC_{number}' for number in range(1, 18))]
        out.writerow(columns)
        for code in ['00743110157', 'ABC', *(f'{number:011}' for number in range(1200))]:
            out.writerow([code, *odd, *('00000000' if name == 'APARC_4' else '' for name in columns[4:])])
    for name, archive in (('f', 'partenza'), ('s', address('s7702015', 'anna'))):
        expect(1, 'Riga 2 .*codice già presente', 'importa', 'nuovi.csv', archive)
        expect(0, '(Riga .*\n)*Percettori aggiunti: 1200, aggiornati: 2', 'importa', 'nuovi.csv', archive,
               '--aggiorna', '--conferma')
        expect(0, 'Percettori scritti: 1205', 'esporta', name + '.csv', archive)
    check(open('f.csv').read() == open('s.csv').read(), 'an import differs on the server')
    check(run('controlla', 'partenza') == run('controlla', 'ufficio/S7702015.MDB'), 'controlla differs')


def rights():
    allowed = ['SELECT * FROM tabcomuni, altra LIMIT 1', "INSERT INTO percparcelle (cfp) VALUES ('Z')",
               "UPDATE percparcelle SET aparc_1 = 'x' WHERE cfp = 'Z'", "DELETE FROM percparcelle WHERE cfp = 'Z'",
               "INSERT INTO quadrolaut (cfp) VALUES ('Z'); DELETE FROM quadrolaut WHERE cfp = 'Z'",
               'LOCK TABLE percparcelle, quadrolaut IN SHARE ROW EXCLUSIVE MODE',
               'SELECT * FROM percparcelle FOR UPDATE', "SELECT pg_xact_status('3')"]
    refused = ["UPDATE tabcomuni SET prov = ''", 'DELETE FROM tabmin_prov', "INSERT INTO release VALUES (DEFAULT, '')",
               'TRUNCATE quadrolaut', 'CREATE TABLE x ()', 'CREATE TEMP TABLE x ()', 'CREATE SCHEMA x',
               'ALTER TABLE percparcelle ADD x text', 'DROP TABLE altra', 'CREATE INDEX ON percparcelle (aparc_1)',
               "SELECT setval('percparcelle_numero_riga_seq', 1)"]
    for statements, good in ((allowed, True), (refused, False)):
        for statement in statements:
            try:
                cluster.sql(statement, 's7702015', 'anna')
                done = True
            except RuntimeError as failure:
                done = not re.search('permission denied|must be owner', str(failure))
            check(done == good, 'the role and', statement)


def program():
    """The role is enough for what the program does: insert, save, change a code, delete. It makes no
    copy of the day, and doesn't warn that one is missing."""
    cluster.sql('CREATE DATABASE programma')
    check(run('pubblica', 'modello', address('programma'), '--ruolo=percettori')[0] == 0, 'pubblica')
    cluster.sql("INSERT INTO quadrolaut (cfp) VALUES ('00743110157')", 'programma', 'anna')
    os.mkdir('anna')
    shutil.copy('modello', 'anna/SQ4RXXXX.MDB')
    check(run('collega', 'anna', address('programma', 'anna'))[0] == 0, 'collega')
    with open('registro.reg', 'w') as file:
        file.write('REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Calvenza\\Morvenna]\n'
                   f'"PERCORSOARCHIVI"="{os.getcwd()}/anna"\n"PERCORSOPROGRAMMI"="{os.getcwd()}"\n'
                   f'"PERCORSOCOPIE"="{os.getcwd()}/anna"\n')
    rows = "SELECT cfp, aparc_1, aparc_2 FROM percparcelle; SELECT cfp FROM quadrolaut"

    def script(lines):
        return subprocess.run([os.path.dirname(TOOL) + '/anagparc-script'], input=lines + '\nclose\n', text=True,
                              capture_output=True, env=dict(os.environ, MORVENNA_REGISTRO='registro.reg',
                                                            XDG_RUNTIME_DIR=os.getcwd(), XDG_STATE_HOME=os.getcwd()))
    for lines, left in [
            ('dblclick List1 0\ntype "00743110157"\nfocus TextCOGNO\ntype "ROSSI"\nclick CmdInserimento(0)\n'
             'focus Text1(2)\ntype "MARIA"\nclick cmdmemorizza', '00743110157|ROSSI|MARIA\n00743110157\n'),
            ('click List1 1\naccess C\ntype "00000000158"\nanswer 6\nkey Enter',
             '00000000158     |ROSSI|MARIA\n00000000158     \n'),
            ('click List1 1\nanswer 6\nclick Cmdcancella', '')]:
        said = script(lines)
        found = cluster.sql(rows, 'programma')
        check(found == left and 'copia' not in said.stdout,
              'the program as a bookkeeper', lines, said.stdout, said.stderr, found)
    check(sorted(os.listdir('anna')) == ['S7702015.MDB', 'SQ4RXXXX.MDB'], 'the copy of the day')
    # A server that works is waited for, however long it is silent.
    cluster.sql("""CREATE FUNCTION lenta() RETURNS bool LANGUAGE plpgsql AS
        'BEGIN PERFORM pg_sleep(7); RETURN true; END'; ALTER TABLE percparcelle ADD CHECK (lenta())""", 'programma')
    said = script('dblclick List1 0\ntype "00743110157"\nfocus TextCOGNO\ntype "ROSSI"\n'
                  'click CmdInserimento(0)\nwatch StatusBar1.Panels(2)\nclick cmdmemorizza')
    check(cluster.sql(rows, 'programma') == '00743110157|ROSSI|\n' and 'In attesa del server' in said.stdout
          and 'MsgBox' not in said.stdout, 'a server at work', said.stdout)


def findings():
    """What `verifica` says of an archive that somebody has worked on."""
    cluster.sql('CREATE DATABASE rotto TEMPLATE s7702015')
    cluster.sql("""ALTER TABLE percparcelle ALTER aparc_9 TYPE varchar(2), DROP aparc_17;
        ALTER TABLE quadrolaut ALTER cfp TYPE text COLLATE "C"; DROP INDEX tabcomuni_chiave; DROP TABLE release;
        DROP INDEX percparcelle_chiave; CREATE INDEX percparcelle_chiave ON percparcelle (cfp) WHERE cfp > '';
        REVOKE SELECT ON tabmin_sa FROM percettori; REVOKE DELETE ON quadrolaut FROM percettori;
        CREATE FUNCTION f() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NULL; END';
        CREATE TRIGGER spia BEFORE INSERT ON quadrolaut FOR EACH ROW EXECUTE FUNCTION f()""", 'rotto')
    check(run('verifica', address('rotto', 'anna')) == (1, """\
Tabella percparcelle: la colonna aparc_9 non è di tipo testo senza limiti e COLLATE "C".
Tabella percparcelle: manca la colonna aparc_17.
Indice percparcelle_chiave: ammette chiavi doppie.
Indice percparcelle_chiave: non comprende tutte le righe.
Tabella quadrolaut: questo utente non può scriverci.
Indice quadrolaut_chiave: la chiave distingue gli spazi finali (non è di tipo bpchar).
Tabella release: manca.
Tabella tabmin_sa: questo utente non può leggerla.
Indice tabcomuni_chiave: manca.
Tabella quadrolaut: un altro programma ci ha messo il trigger spia, che viene eseguito a ogni scrittura.
"""), 'verifica', run('verifica', address('rotto', 'anna')))
    expect(1, r"L'archivio .* non è adatto\. Tabella percparcelle: la colonna", 'importa', 'nuovi.csv', address('rotto'))


def one_moment():
    """A copy, while somebody changes two tables in each of his transactions, has both of one."""
    stop = threading.Event()

    def write(turn):
        cluster.sql('BEGIN; ' + ''.join(f"UPDATE {table} SET {column} = '{turn}' WHERE cfp = '00743110157';"
                                        for table, column in (('percparcelle', 'aparc_1'), ('quadrolaut', 'anno')))
                    + 'COMMIT', 's7702015', 'anna')

    def write_on():
        for turn in itertools.takewhile(lambda _: not stop.is_set(), itertools.count()):
            write(turn)
    write('prima')
    writer = threading.Thread(target=write_on)
    writer.start()
    seen = set()
    for turn in range(6):
        expect(0, 'Copiato', 'copia', address('s7702015', 'anna'), f'momento{turn}')
        file = sqlite3.connect(f'momento{turn}')
        now = [value for table, column in (('PERCPARCELLE', 'APARC_1'), ('QUADROLAUT', 'ANNO')) for value, in
               file.execute(f"SELECT {column} FROM {table} WHERE CFP = '00743110157'")]
        check(len(now) == 2 and now[0] == now[1], 'two moments', now)
        seen.update(now)
    stop.set()
    writer.join()
    check(len(seen) > 1, 'nothing was written meanwhile')


def interruptions():
    """Signals in the middle, locks of others: all is as before."""
    run('esporta', 'prima.csv', address('s7702015'))
    for number, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143)):
        for words, text, way in [
                (('pubblica', 'buono', address('vuoto', host=line.folder)), 'Interrotto: sul server non è stato', 'up'),
                (('copia', address('s7702015', host=line.folder), 'metà'), 'Interrotto: non è stato scritto', 'down'),
                (('importa', 'nuovi.csv', address('s7702015', host=line.folder), '--aggiorna', '--conferma'),
                 "Interrotto: l'archivio è come prima.", 'up')]:
            line.command('reset')
            line.command(f'silence {way} 20000')
            process = subprocess.Popen([TOOL, *words], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            while line.bytes[way] < 20000:
                time.sleep(.01)
            process.send_signal(number)
            said = process.communicate(timeout=20)[1]
            check((process.returncode, said.startswith(text)) == (status, True), words, process.returncode, said)
    run('esporta', 'dopo.csv', address('s7702015'))
    check(tables('vuoto') == 0 and not os.path.exists('metà') and
          open('prima.csv').read() == open('dopo.csv').read(), 'an interruption has left something')
    locker = subprocess.Popen([server.programs() + '/psql', '-Xq', address('s7702015')], stdin=subprocess.PIPE, text=True)
    locker.stdin.write("BEGIN; LOCK TABLE percparcelle;\\! touch preso\n")
    locker.stdin.flush()
    while not os.path.exists('preso'):
        time.sleep(.01)
    expect(1, r".*è occupato da un altro programma\. Riprovare tra poco\.", 'importa', 'nuovi.csv', address('s7702015'))
    locker.kill()


def broken_line():
    """The line cut at bytes all over `pubblica`: the archive is there whole or not at all, and what
    is said is true."""
    uri = address('taglio', host=line.folder)
    line.reset()
    make('piccolo', *('DELETE FROM ' + table for table in ('TABCOMUNI', 'TABMIN_SG', 'TABMIN_PROV')))
    cluster.sql('CREATE DATABASE taglio')
    check(run('pubblica', 'piccolo', uri)[0] == 0, 'pubblica')
    outcomes = set()
    for way, whole in list(line.bytes.items()):
        # At the end there are the commit, and what follows it.
        for byte in [*range(1, whole - 120, whole // 4), *range(whole - 120, whole, 24)]:
            for stay in ('', 'stay')[:1 + (byte > whole - 121)]:
                cluster.sql('DROP SCHEMA public CASCADE; CREATE SCHEMA public', 'taglio')
                line.command('reset')
                line.command(f'cut {way} {byte} {stay}')
                status, said = run('pubblica', 'piccolo', uri)
                line.command('new pass')
                outcomes.add((status, tables('taglio'), said.startswith('Non si sa se'), bool(stay)))
    known = {(1, 0, False), (0, 29, False)}
    check(outcomes == {(*outcome, stay) for outcome in known for stay in (False, True)} |
          {(1, 0, True, True), (1, 29, True, True)}, outcomes)


if not server.programs():
    print('skipped: no PostgreSQL server is installed')
    sys.exit(77)
with tempfile.TemporaryDirectory() as place, server.Server() as cluster:
    line = server.Line(cluster)
    os.chdir(place)
    check(run('crea', '.')[0] == 0, 'crea')
    os.rename('SQ4RXXXX.MDB', 'modello')
    for part in (refusals, there_and_back, exchange, rights, program, findings, one_moment, interruptions, broken_line):
        begun = time.monotonic()
        part()
        print(f'{part.__name__}: {time.monotonic() - begun:.1f} s')
    os.chdir('/')
sys.exit(failed)
