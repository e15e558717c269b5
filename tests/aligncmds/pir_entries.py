"""The entries of a PIR alignment file, for the alignment oracles of this
folder: a list of (code, alignment text) in file order, the text without
its line breaks and its closing '*'.  An entry is a '>P1;' line, one
description line, and the sequence lines up to the one ending in '*' (or
up to the next entry)."""


def read_pir(path):
    entries, code, text = [], None, []
    with open(path) as f:
        lines = f.read().split('\n')
    i = 0
    while i < len(lines):
        if not lines[i].startswith('>P1;'):
            i += 1
            continue
        code, text = lines[i][4:].strip(), []
        i += 2
        while i < len(lines) and not lines[i].startswith('>P1;'):
            line = lines[i].strip()
            i += 1
            text.append(line)
            if line.endswith('*'):
                break
        entries.append((code, ''.join(text).rstrip('*')))
    return entries
