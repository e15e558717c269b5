#!/usr/bin/python3
"""Checks the library files against the sources:
  - every message number that src/ gives to wrtmsg is defined in lib/messages.lib
    (read as the program reads it: "M" headers, texts up to an empty line);
  - lib/messages.lib and lib/top.ini are what tools/gen_lib.py makes of lib/src/.
Exit status 0 when all holds, 1 otherwise (each problem printed)."""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CALL = re.compile(r'\bwrtmsg\s*\(\s*(\w+)\s*,')
CONSTANT = re.compile(r'\bconstexpr\s+int\s+(\w+)\s*=\s*(\d+)\s*;')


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


def main():
    problems = 0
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
