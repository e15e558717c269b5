#!/usr/bin/python3
"""Checks the library files against the sources:
  - every message number that src/ gives to wrtmsg is defined in lib/messages.lib
    (read as the program reads it: "M" headers, texts up to an empty line);
  - lib/messages.lib, lib/top.ini and src/shell/top_vocabulary.h are what
    tools/gen_lib.py makes of lib/src/;
  - no command action under src/commands/ names a TOP variable or a command by
    its number: they use the typed constants `var::NAME` and `Command::NAME` of
    the generated header.
Exit status 0 when all holds, 1 otherwise (each problem printed)."""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CALL = re.compile(r'\bwrtmsg\s*\(\s*(\w+)\s*,')
CONSTANT = re.compile(r'\bconstexpr\s+int\s+(\w+)\s*=\s*(\d+)\s*;')
ACCESSORS = ('ivar', 'rvar', 'svar', 'lvar', 'int_var_defined', 'real_var_defined', 'str_var_defined',
             'log_var_defined', 'int_value_or', 'real_value_or', 'log_value_or', 'str_value_or_blank',
             'command_used')
# A variable or command given by its number: a literal first argument of an
# accessor, a variable record or typed constant made from a literal, a command
# code made from a literal, or a named number for a variable or command.
NUMBERED = re.compile(r'\b(?:%s)\s*\(\s*[-+]?\d' % '|'.join(ACCESSORS) +
                      r'|\bvars::\w+\.dat\s*\(\s*\d' +
                      r'|\bTopVarId\s*<[^>]*>\s*[{(]\s*\d' +
                      r'|\bCommand\s*[{(]\s*\d|static_cast\s*<\s*Command\s*>\s*\(\s*\d' +
                      r'|\b(?:[IRSL]?VAR|CODE)_\w+\s*=\s*\d|\b\w+_(?:VAR|CODE)\s*=\s*\d')


def defined_messages(path):
    levels = {}
    current = None
    with open(path, encoding='ascii', errors='replace') as f:
        for line in f:
            line = line.rstrip('\n')[:128]
            if current is not None:
                if not line.strip():
                    current = None
                continue
            if line.startswith('M '):
                words = line[2:].split()
                num, level = int(words[0]), int(words[1])
                levels[num] = level
                current = num
    return levels


def used_messages(src):
    """Message numbers given to wrtmsg: literal numbers, and named integer
    constants (constexpr int NAME = number; anywhere in src/)."""
    calls, constants = [], {}
    for dirpath, _, files in os.walk(src):
        for name in files:
            if not name.endswith(('.cpp', '.h')):
                continue
            path = os.path.join(dirpath, name)
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
            for m in CONSTANT.finditer(text):
                constants[m.group(1)] = int(m.group(2))
            for m in CALL.finditer(text):
                lineno = text.count('\n', 0, m.start()) + 1
                calls.append((m.group(1), '%s:%d' % (os.path.relpath(path, ROOT), lineno)))
    used = {}
    for arg, where in calls:
        if arg.isdigit():
            num = int(arg)
        elif arg in constants:
            num = constants[arg]
        else:
            continue  # a number computed at run time
        used.setdefault(num, []).append(where)
    return used


def strip_comments(text):
    """The text with comments and string literals blanked (line breaks kept)."""
    out = re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                 lambda m: re.sub(r'[^\n]', ' ', m.group(0)), text, flags=re.S)
    return out


def numbered_vocabulary(folder):
    """Places under `folder` that give a TOP variable or command by number."""
    found = []
    for dirpath, _, files in os.walk(folder):
        for name in sorted(files):
            if not name.endswith(('.cpp', '.h', '.inc')):
                continue
            path = os.path.join(dirpath, name)
            with open(path, encoding='utf-8', errors='replace') as f:
                text = strip_comments(f.read())
            for m in NUMBERED.finditer(text):
                lineno = text.count('\n', 0, m.start()) + 1
                found.append('%s:%d: %s' % (os.path.relpath(path, ROOT), lineno, m.group(0)))
    return found


def main():
    problems = 0
    commands = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'src', 'commands')
    for where in numbered_vocabulary(commands):
        print('%s: a variable or command by its number; use var::NAME or Command::NAME' % where)
        problems += 1
    levels = defined_messages(os.path.join(ROOT, 'lib', 'messages.lib'))
    used = used_messages(os.path.join(ROOT, 'src'))
    for num in sorted(used):
        if not 1 <= levels.get(num, 0) <= 4:
            print('message %d is not defined in lib/messages.lib (used at %s)' % (num, ', '.join(used[num])))
            problems += 1
    gen = subprocess.run([sys.executable, os.path.join(ROOT, 'tools', 'gen_lib.py'), '--check'])
    if gen.returncode != 0:
        problems += 1
    print('%d message numbers used in src/, %d defined; %s' %
          (len(used), len(levels), 'all defined' if problems == 0 else '%d problem(s)' % problems))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
