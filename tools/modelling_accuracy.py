#!/usr/bin/python3
"""Accuracy of the modelling road (lib/modelling.top) on development pairs.

For each pair (target, template) of serine proteases from Debian's
t-coffee-examples, the target's sequence (its ATOM records) is aligned to the
template's by EMBOSS needle (BLOSUM62, 10/0.5) as tools/make_example_alignment.py
does (gaps at the template's chain breaks), the road builds MODELS models with
its default schedule, and TMalign compares each model and the template itself
with the target's experimental structure (TM-score normalised by the target's length): a model with its
residues paired to the target's by number (TMscore), a template on the
residue pairs of the modelling alignment (TMalign -I), so that both are
judged on the same correspondence.  One target is also
modelled from three templates.  The held-out proteins are refused.

    modelling_accuracy.py TREVANIX LIBS_LIB WORK_DIR [--check] [--models N] [--only TARGET]

Prints one row per job: identity of the alignment, the template's TM-score,
the TM-score of each model and of the model with the lowest objective
function.  With --check the exit status is 1 unless, for every pair, the
lowest-objective model scores at least the template, and the three-template
model at least the best one-template model of its target; 77 (skipped) when
gemmi, needle, TMalign or the examples package are missing.
"""
import gzip
import os
import re
import shutil
import subprocess
import sys

SKIP = 77
TOOLS = os.path.dirname(os.path.abspath(__file__))
SRC = '/usr/share/doc/t-coffee/examples'

# (target, templates): identities to the target by needle 64, 51, 62, 45, 46,
# 40 and 31 %; the last job models 1FI8 from the three templates of its
# one-template jobs.
JOBS = [
    ('1FI8', ['3G01B']),
    ('1FI8', ['1NN6']),
    ('1FI8', ['1EUFA']),
    ('1MZDA', ['1OP8F']),
    ('2EEKA', ['4Q2KD']),
    ('1AZZB', ['1FI8']),
    ('4Q2KD', ['1AE5A']),
    ('1FI8', ['3G01B', '1NN6', '1EUFA']),
]


def tm_score(structure, target, alignment=None):
    """TMalign's TM-score of structure against target, normalised by the
    target; with an alignment file (FASTA, structure first) on its residue
    pairs only."""
    extra = ['-I', alignment] if alignment else []
    out = subprocess.run(['TMalign', structure, target] + extra, stdout=subprocess.PIPE, text=True).stdout
    m = re.search(r'TM-score=\s*([\d.]+) \(if normalized by length of Chain_2', out)
    return float(m.group(1)) if m else None


def tm_by_number(model, target):
    """TMscore: the model's residues paired with the target's by number."""
    out = subprocess.run(['TMscore', model, target], stdout=subprocess.PIPE, text=True).stdout
    m = re.search(r'^TM-score\s*=\s*([\d.]+)', out, re.M)
    return float(m.group(1)) if m else None


def write_pdb(code, path):
    with gzip.open(os.path.join(SRC, code + '.pdb.gz'), 'rb') as f, open(path, 'wb') as g:
        g.write(f.read())


def run_job(trv, libs, work, target, templates, models):
    sys.path.insert(0, TOOLS)
    import make_example_alignment as mea
    import pdb_sample
    for code in [target] + templates:
        if pdb_sample.held_out(code + '.pdb'):
            raise SystemExit(f'{code} is held out')
    name = target.lower() + '_' + '_'.join(t.lower() for t in templates)
    job = os.path.join(work, name)
    shutil.rmtree(job, ignore_errors=True)
    os.makedirs(job)
    _, _, tseq = mea.chain_sequence(target)
    pairs, heads, idents = [], [], []
    for code in templates:
        chain, residues, seq = mea.chain_sequence(code)
        a, b = mea.pair_alignment(target, code)
        pairs.append((a, b))
        idents.append(sum(1 for x, y in zip(a, b) if x == y and x != '-') / len(tseq))
        num = lambda s: ('%d%s' % (s.num, s.icode)).strip()
        heads.append('structureX:%s:%s:%s:%s:%s:::-1.00:-1.00' % (code.lower(), num(residues[0].seqid), chain,
                                                                    num(residues[-1].seqid), chain))
        write_pdb(code, os.path.join(job, code.lower() + '.pdb'))
    rows = mea.merge(tseq, pairs)
    text = []
    for code, head, row in zip(templates, heads, rows[1:]):
        text += ['>P1;%s' % code.lower(), head, mea.wrap(row), '']
    text += ['>P1;%s' % target.lower(), 'sequence:%s:::::::-1.00:-1.00' % target.lower(), mea.wrap(rows[0]), '']
    open(os.path.join(job, 'job.ali'), 'w').write('\n'.join(text))
    codes = ' '.join("'%s'" % t.lower() for t in templates)
    open(os.path.join(job, 'job.top'), 'w').write(
        "INCLUDE INCLUDE_FILE = '$(LIB)modelling.top'\n"
        f"NO_OPERATION ALIGNMENT_FILE = 'job.ali', TARGET_CODE = '{target.lower()}', TEMPLATE_CODES = {codes}, ;\n"
        f"  MODEL_COUNT = {models}\n"
        "CALL ROUTINE_NAME = MAKE_MODELS\n")
    r = subprocess.run([trv, 'job.top'], cwd=job, env=dict(os.environ, LIBS_LIB100=libs),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    experimental = os.path.join(job, 'experimental.pdb')
    write_pdb(target, experimental)
    listing = open(os.path.join(job, target.lower() + '.models')).read() if r.returncode == 0 else ''
    scored = []
    for m in re.finditer(r'^model (\d+) seed \S+ file (\S+) objective_function (\S+)', listing, re.M):
        scored.append((float(m.group(3)), tm_by_number(os.path.join(job, m.group(2)), experimental)))
    # Each template on the residues the modelling alignment pairs with the target.
    tmpl = []
    for code, (a, b) in zip(templates, pairs):
        fasta = os.path.join(job, code.lower() + '_target.fasta')
        open(fasta, 'w').write('>%s\n%s\n>%s\n%s\n' % (code, b, target, a))
        tmpl.append(tm_score(os.path.join(job, code.lower() + '.pdb'), experimental, fasta))
    return r.returncode, idents, tmpl, scored


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    check = '--check' in sys.argv
    models = 2
    if '--models' in sys.argv:
        models = int(sys.argv[sys.argv.index('--models') + 1])
        args.remove(str(models))
    only = None
    if '--only' in sys.argv:
        only = sys.argv[sys.argv.index('--only') + 1]
        args.remove(only)
    trv, libs, work = (os.path.abspath(a) for a in args)
    try:
        import gemmi  # noqa: F401
    except ImportError:
        print('gemmi missing: skipped')
        return SKIP
    for tool in ('needle', 'TMalign'):
        if not shutil.which(tool):
            print(f'{tool} missing: skipped')
            return SKIP
    if not os.path.isdir(SRC):
        print(f'{SRC} missing: skipped')
        return SKIP
    os.makedirs(work, exist_ok=True)
    failures = []
    best_single = {}
    print('%-6s %-18s %-14s %-15s %-22s %s' % ('target', 'templates', 'identity', 'template TM', 'model TM',
                                               'lowest objective'))
    for target, templates in JOBS:
        if only and target != only:
            continue
        rc, idents, tmpl, scored = run_job(trv, libs, work, target, templates, models)
        if rc != 0 or not scored or None in tmpl or any(s is None for _, s in scored):
            failures.append(f'{target} from {templates}: job failed (exit {rc})')
            print(f'{target} {templates}: FAILED (exit status {rc})')
            continue
        chosen = min(scored)[1]
        print('%-6s %-18s %-14s %-15s %-22s %.4f' % (target, ' '.join(templates), ' '.join('%.2f' % i for i in idents),
                                                     ' '.join('%.4f' % t for t in tmpl),
                                                     ' '.join('%.4f' % s for _, s in scored), chosen))
        sys.stdout.flush()
        if len(templates) == 1:
            best_single[target] = max(best_single.get(target, 0.0), chosen)
            if chosen < tmpl[0]:
                failures.append(f'{target} from {templates[0]}: model {chosen:.4f} below its template {tmpl[0]:.4f}')
        elif chosen < best_single.get(target, 0.0):
            failures.append(f'{target} from {templates}: model {chosen:.4f} below the best one-template model '
                            f'{best_single[target]:.4f}')
    for f in failures:
        print('FAILED  ' + f)
    return 1 if check and failures else 0


if __name__ == '__main__':
    sys.exit(main())
