#!/usr/bin/python3
"""Generates the library files lib/messages.lib and lib/top.ini from their
master tables lib/src/messages.tsv, lib/src/variables.tsv and
lib/src/commands.tsv, and checks the tables on the way.  Writes the same
vocabulary into the code as src/shell/top_vocabulary.h: the command codes as
the enumeration `Command` under their TOP names, and every variable as a typed
constant `var::NAME` (its list and number).  Also writes
lib/libs.lib, the library list of an installation under /usr/local, from the
template lib/libs.lib.in (CMake fills the same template for the build tree and
for `cmake --install` with other prefixes).

    tools/gen_lib.py            write lib/messages.lib, lib/top.ini and the header
    tools/gen_lib.py --check    exit 1 when a written file differs from what
                                the tables give (or a table is malformed)
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, 'lib', 'src')

TYPES = ('integer', 'real', 'string', 'logical')
TYPE_WORD = {'integer': 'INTEGER', 'real': 'REAL', 'string': 'STRING', 'logical': 'LOGICAL'}
MAX_NAME = 22        # the number of values must end by column 37
MAX_COMMAND = 150
MAX_COMMAND_NAME = 25


class TableError(Exception):
    pass


def rows(name):
    path = os.path.join(SRC, name)
    out = []
    with open(path, encoding='ascii') as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            out.append((lineno, line.split('\t')))
    return out


def messages_lib():
    seen = set()
    lines = ['# Message file: one message a block.',
             '# "M" number level stop-flag, then the text lines, then an empty line.',
             '# Levels: 1 information, 2 detail, 3 warning, 4 error.',
             '# Placeholders: @I1-@I5 @R1-@R4 @S1-@S4 @L1-@L4, arrays @i1-@i3 @r1-@r3 @s1-@s3 @l1-@l3;',
             '# each writes its own leading blank.',
             '# Generated from lib/src/messages.tsv by tools/gen_lib.py; edit the table, not this file.',
             '']
    for lineno, f in rows('messages.tsv'):
        if len(f) < 4:
            raise TableError('messages.tsv:%d: needs number, level, stop, text' % lineno)
        num, level, stop, text = int(f[0]), int(f[1]), int(f[2]), f[3]
        if not 1 <= num <= 1000:
            raise TableError('messages.tsv:%d: number %d outside 1..1000' % (lineno, num))
        if num in seen:
            raise TableError('messages.tsv:%d: message %d defined twice' % (lineno, num))
        seen.add(num)
        if not 1 <= level <= 4 or stop not in (0, 1):
            raise TableError('messages.tsv:%d: bad level or stop flag' % lineno)
        text_lines = text.split('\\n')
        for t in text_lines:
            if not t.strip():
                raise TableError('messages.tsv:%d: empty text line' % lineno)
            if len(t) > 128:
                raise TableError('messages.tsv:%d: text line longer than 128 characters' % lineno)
        lines.append('M %4d %d %d' % (num, level, stop))
        lines.extend(t.rstrip() for t in text_lines)
        lines.append('')
    return '\n'.join(lines) + '\n', seen


def expand_default(text):
    """'35 x 4.0' stands for 35 copies of 4.0."""
    words = text.split()
    if len(words) == 3 and words[1] == 'x' and words[0].isdigit():
        return ' '.join([words[2]] * int(words[0]))
    return text


def count_values(vtype, default):
    """Number of values the reader of top.ini takes from a default text."""
    if vtype != 'string':
        return len(default.split())
    n, inside, rest = 0, False, default
    parts = rest.split("'")
    if len(parts) % 2 == 0:
        raise TableError('odd number of apostrophes in %r' % default)
    for i, p in enumerate(parts):
        if i % 2 == 1:
            n += 1
        else:
            n += len(p.split())
    return n


def vocabulary():
    """The command table and the variables by type, both checked."""
    commands = {}
    for lineno, f in rows('commands.tsv'):
        code, name = int(f[0]), f[1]
        if not 1 <= code <= MAX_COMMAND or len(name) > MAX_COMMAND_NAME or ' ' in name:
            raise TableError('commands.tsv:%d: bad command %r' % (lineno, f))
        if code in commands:
            raise TableError('commands.tsv:%d: command %d defined twice' % (lineno, code))
        commands[code] = name
    if commands.get(17) != 'SUBROUTINE':
        raise TableError('commands.tsv: code 17 must be named SUBROUTINE')

    variables = {t: [] for t in TYPES}
    names = {}
    for lineno, f in rows('variables.tsv'):
        if len(f) < 5:
            raise TableError('variables.tsv:%d: needs type, number, values, name, default' % lineno)
        vtype, num, vals, name, default = f[0], int(f[1]), f[2], f[3], f[4]
        if vtype not in TYPES:
            raise TableError('variables.tsv:%d: unknown type %r' % (lineno, vtype))
        if name != name.upper() or ' ' in name or not name or len(name) > MAX_NAME:
            raise TableError('variables.tsv:%d: keyword %r must be upper case, one word, at most %d characters'
                             % (lineno, name, MAX_NAME))
        if name in names:
            raise TableError('variables.tsv:%d: keyword %s used twice' % (lineno, name))
        if name in commands.values():
            raise TableError('variables.tsv:%d: keyword %s is also a command name' % (lineno, name))
        names[name] = lineno
        nvals = int(vals) if vals.strip() else 0
        default = expand_default(default)
        if '#' in default:
            raise TableError('variables.tsv:%d: "#" starts a comment in top.ini' % lineno)
        k = count_values(vtype, default)
        if nvals > 0 and k != nvals:
            raise TableError('variables.tsv:%d: %s has %d values but %d defaults' % (lineno, name, nvals, k))
        variables[vtype].append((num, name, nvals, default))
    return commands, variables


def top_ini():
    commands, variables = vocabulary()
    out = ['TOP definitions: command names by number, then the keywords with their types, '
           'numbers of values and defaults']
    for code in sorted(commands):
        out.append('%4d%s' % (code, commands[code]))
    out.append('    KEYWORDS:')
    out.append('# Generated from lib/src/variables.tsv and lib/src/commands.tsv by tools/gen_lib.py.')
    out.append('# Columns: 1-4 number, 5-12 type, 13- name, number of values ending by column 37, defaults.')
    # Integers first, then reals, strings and logicals, each by number: the
    # integer and string variables that default file names depend on come
    # before any string default that is expanded.
    for vtype in TYPES:
        out.append('# %s variables' % vtype)
        for num, name, nvals, default in sorted(variables[vtype]):
            line = '%4d%-8s%-23s%2d' % (num, TYPE_WORD[vtype], name, nvals)
            if default:
                line += ' ' + default
            if len(line) > 700:
                raise TableError('top.ini line of %s longer than 700 characters' % name)
            out.append(line)
    out.append('    END OF FILE')
    return '\n'.join(out) + '\n'


CXX_TYPE = {'integer': 'int', 'real': 'float', 'string': 'std::string', 'logical': 'bool'}
TYPE_CODE = {'real': 1, 'integer': 2, 'string': 3, 'logical': 4}


def vocabulary_header():
    commands, variables = vocabulary()
    out = ['// The TOP vocabulary in the code: the command codes under their names and',
           '// the variables as typed constants (list and number) under their names.',
           '// Generated from lib/src/commands.tsv and lib/src/variables.tsv by',
           '// tools/gen_lib.py; edit the tables, not this file.',
           '#pragma once',
           '',
           '#include <string>',
           '',
           'namespace trv {',
           '',
           '// A command code of TOP.',
           'enum class Command : int {']
    for code in sorted(commands):
        out.append('  %s = %d,' % (commands[code], code))
    out += ['};',
            '',
            '// The code of a command, as the interpreter stores it.',
            'constexpr int code_of(Command command) { return static_cast<int>(command); }',
            '',
            '// A TOP variable: its list (by the type of its values) and its number.',
            'template <class V>',
            'struct TopVarId {',
            '  int n;',
            '};',
            '',
            'namespace var {']
    for vtype in TYPES:
        out.append('// %s variables' % vtype)
        for num, name, _, _ in sorted(variables[vtype]):
            out.append('inline constexpr TopVarId<%s> %s{%d};' % (CXX_TYPE[vtype], name, num))
    out += ['}  // namespace var',
            '',
            '// Every variable above by its list (the TOP type code: 1 real, 2 integer,',
            '// 3 string, 4 logical) and number: the commands read them without looking,',
            '// so a vocabulary file must define each one.',
            'struct VocabularyVariable {',
            '  int type;',
            '  int n;',
            '  const char* name;',
            '};',
            'inline constexpr VocabularyVariable vocabulary_variables[] = {']
    for vtype in TYPES:
        for num, name, _, _ in sorted(variables[vtype]):
            out.append('    {%d, %d, "%s"},' % (TYPE_CODE[vtype], num, name))
    out += ['};', '', '}  // namespace trv']
    return '\n'.join(out) + '\n'


INSTALLED_LIB_DIR = '/usr/local/share/trevanix'


def libs_lib():
    with open(os.path.join(ROOT, 'lib', 'libs.lib.in'), encoding='ascii') as f:
        text = f.read()
    return text.replace('@TRV_LIB_DIR@', INSTALLED_LIB_DIR)


def main():
    check = '--check' in sys.argv[1:]
    try:
        messages, _ = messages_lib()
        topini = top_ini()
        libs = libs_lib()
        header = vocabulary_header()
    except (TableError, ValueError) as e:
        print('gen_lib: %s' % e)
        return 1
    status = 0
    for name, text in (('lib/messages.lib', messages), ('lib/top.ini', topini), ('lib/libs.lib', libs),
                       ('src/shell/top_vocabulary.h', header)):
        path = os.path.join(ROOT, name)
        if check:
            try:
                with open(path, encoding='ascii') as f:
                    old = f.read()
            except OSError:
                old = None
            if old != text:
                print('gen_lib: %s is not what lib/src gives; run tools/gen_lib.py' % name)
                status = 1
        else:
            with open(path, 'w', encoding='ascii') as f:
                f.write(text)
    return status


if __name__ == '__main__':
    sys.exit(main())
