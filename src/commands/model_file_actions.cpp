// Actions of codes 34, 37, 38 and 41: moving model coordinates between
// coordinate files and memory.
#include "commands/model_file_actions.h"

#include <algorithm>
#include <vector>

#include "alignment/alignment_state.h"
#include "commands/action_frame.h"
#include "commands/actions.h"
#include "data/allocators.h"
#include "data/atom_lookups.h"
#include "data/groups.h"
#include "energy/atom_selection.h"
#include "energy/pseudo_atom_ops.h"
#include "energy/pseudo_atoms.h"
#include "data/model_io_state.h"
#include "libfiles/model_reader.h"
#include "libfiles/pdb_reader.h"
#include "libfiles/model_writers.h"
#include "commands/command_support.h"
#include "data/pdb_entries.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "shell/numbers.h"
#include "shell/strings.h"
#include "top/top_vars.h"
#include "structure/dihedrals.h"
#include "data/model_segments.h"

namespace trv {

namespace {

// Steps 1 to 6 of reading a structure: name, range, file, counting pass,
// sizing, reading pass.  False when nothing was read: the file is missing,
// unreadable, in no known format, holds no atom (of the range) or a record
// that does not read; the error is reported and the structure in memory
// stays as it was.
bool read_structure(const char* type_code, TopVarId<std::string> range_var, ResidueRange& range, bool model) {
  generate_name(var::FILE_NAME, type_code);

  // The range (and perhaps the file) from the two range values.
  ResidueRangeSpec spec;
  spec.first = fixed_len(range.id1, 5);
  spec.last = fixed_len(range.id2, 5);
  spec.first_chain = range.chain1;
  spec.last_chain = range.chain2;
  spec.file_name = svar(var::FILE_NAME);
  const std::span<const std::string> codes = str_values(var::ALIGN_CODES);
  const std::span<const std::string> files = str_values(var::ATOM_FILES);
  getchnrng(svar(range_var, 1), svar(range_var, 2), alignment_state.deleted, codes, files, alignment_data.range,
            alignment_data.alnchn, static_cast<int>(codes.size()), spec, cspan(model_residues.resnum),
            cspan(model_residues.chain), model_residues.nres);
  range.id1 = spec.first;
  range.id2 = spec.last;
  range.chain1 = spec.first_chain;
  range.chain2 = spec.last_chain;
  set_strval(top_var(var::FILE_NAME), 1, spec.file_name, model ? "act34" : "act41");

  // The atom file of the code or name.
  int status = 0, compressed = 0;
  const std::string file = pdbnam(svar(var::ATOM_FILES_DIRECTORY), svar(var::FILE_NAME), status, compressed, 1, 0);
  set_strval(top_var(var::FILE_NAME), 1, file, model ? "act34" : "act41");

  ModelReadOptions o;
  o.format = svar(var::MODEL_FORMAT);
  o.water = lvar(var::WATER_IO);
  o.hetero = lvar(var::HETATM_IO);
  o.hydrogen = lvar(var::HYDROGEN_IO);
  o.range = range;
  o.maxatm = cap::MAXATM;
  o.maxres = cap::MAXRES;
  ModelAtoms& atoms = model ? model_atoms : second_model_atoms;
  ModelResidues& residues = model ? model_residues : second_model_residues;
  if (status > 0) return false;  // not found: message 217 given

  // The counting pass fills scratch counts, not the structure's.
  ModelSegments count_segments;
  StructureRef probe = structure_ref(atoms, residues);
  probe.natm = 0;
  probe.nres = 0;
  const int counted = rdatm(READ_UNIT, file, probe, count_segments, o, true);
  const int count_atm = probe.natm, count_res = probe.nres;
  if (counted != PDB_OK || count_atm == 0) {
    recover(1);  // every such case has its message; the status is raised even so
    return false;
  }
  // Sized for the counted structure (what the model arrays held before stays).
  size_model_arrays(memory_verbosity(), std::max(ivar(var::RESIDUE_CAPACITY), count_res + 60), count_atm + 200, 1.0f);
  o.maxatm = cap::MAXATM;
  o.maxres = cap::MAXRES;
  // The segment table grows to the chains the file holds.
  o.maxseg = std::max(MAXSEG, count_segments.nsegm);
  StructureRef t = structure_ref(atoms, residues);
  const int read = model ? rdatm(READ_UNIT, file, t, model_segments, o, false, &model_file_header.header_line,
                                 &model_file_header.fields)
                         : rdatm(READ_UNIT, file, t, second_model_segments, o, false);
  atoms.natm = t.natm;
  residues.nres = t.nres;
  if (read != PDB_OK) recover(1);
  return read == PDB_OK;
}

void write_structure(const StructureView& v, std::span<const int> list, std::string_view remark) {
  const std::string name = make_output_name(var::FILE_NAME, ".B");
  const std::string format = svar(var::MODEL_FORMAT);
  // A format word the writers do not know writes nothing: an error, never a
  // silent success.
  if (write_model(WRITE_UNIT, name, v, format, remark, list, lvar(var::NO_TER)) == 0)
    wrtmsg(547, "wrmodel", Msg().I(1, 3).S(1, "MODEL_FORMAT").S(2, trim(format)).S(3, name));
}

std::vector<int> one_to(int n) {
  std::vector<int> l(static_cast<size_t>(n > 0 ? n : 0));
  for (size_t i = 0; i < l.size(); ++i) l[i] = static_cast<int>(i + 1);
  return l;
}

}  // namespace

// Code 34: read the model.
void read_model_action() {
  if (!read_structure("B", var::MODEL_RANGE, model_read_range, true)) return;
  ModelAtoms& A = model_atoms;
  ModelResidues& R = model_residues;
  const int natm = A.natm;

  // Pseudo atoms defined earlier follow the new real atoms.
  PseudoAtomList& P = pseudo_atom_list;
  ensure_model_atoms(natm + P.npsd);
  add_pseudo_atoms(P, natm, span_of(A.iresatm), span_of(A.atmnam), span_of(A.iattyp));
  for (int k = 1; k <= std::min(P.nindpsd, MAXPSDATM); ++k) {
    const int a = P.indpsd[static_cast<size_t>(k)];
    if (a < 1 || a > natm) wrtmsg(581, "act34", Msg().I(1, a).I(2, natm));
  }

  const std::span<const std::array<int, 2>> ss_pairs =
      std::span<const std::array<int, 2>>(disulfide_list.pair).subspan(1, static_cast<size_t>(disulfide_list.nssb));
  assign_atom_classes(cspan(R.resnam), cspan(A.atmnam), natm, R.nres, cspan(A.iresatm), span_of(A.iatta),
                      disulfide_list.nssb, ss_pairs, cspan(R.iatmr1));
  select_all_atoms(natm, P.natm_with_pseudo, R.nres, atom_selection_sets);
  disulfide_list.nssb = 0;
  dihedral_atom_indices(R.nres, cspan(R.irestyp), cspan(A.atmnam), cspan(A.iresatm), cspan(R.iatmr1), natm,
                        library_dihedral_atoms(), 0, {}, R.idihres, segment_breaks(model_segments, R.nres));
}

// Code 41: read the second model.
void read_second_model_action() { (void)read_structure(".B", var::SECOND_MODEL_RANGE, second_model_read_range, false); }

namespace {

// The inverted centres among the written atoms `list`: a warning naming each,
// and their count in INVERTED_CENTRES.
void report_inverted_centres(const std::vector<int>& list) {
  const ModelAtoms& A = model_atoms;
  const ModelResidues& R = model_residues;
  std::vector<char> used(static_cast<size_t>(A.natm), 0);
  for (int a : list)
    if (a >= 1 && a <= A.natm) used[static_cast<size_t>(a - 1)] = 1;
  const std::vector<InvertedCentre> bad =
      inverted_centres(cspan(A.x), cspan(A.y), cspan(A.z), cspan(A.atmnam), cspan(R.irestyp), cspan(R.resnam),
                       cspan(R.iatmr1), R.nres, A.natm, used);
  for (const InvertedCentre& c : bad) {
    const std::string chain(strip(R.chain(c.residue)));
    wrtmsg(800, "act37",
           Msg().S(1, std::string(trim(A.atmnam(c.atom))))
               .S(2, std::string(trim(R.resnam(c.residue))) + " " + std::string(strip(R.resnum(c.residue))) +
                         (chain.empty() ? "" : ":" + chain))
               .R(1, c.improper));
  }
  if (int_var_defined(var::INVERTED_CENTRES)) ivar(var::INVERTED_CENTRES) = static_cast<int>(bad.size());
}

}  // namespace

// Code 37: write the model (all real atoms, or the atoms of selection set 1).
void write_model_action() {
  // A model without atoms is not written: an existing file stays as it is.
  if (model_atoms.natm <= 0) {
    wrtmsg(582, "act37");
    return;
  }
  if (!command_used(Command::TRANSFER_COORDINATES) && !command_used(Command::READ_MODEL) &&
      !command_used(Command::BUILD_COORDINATES))
    wrtmsg(582, "act37");
  std::vector<int> list;
  if (lvar(var::WRITE_ALL_ATOMS)) {
    list = one_to(model_atoms.natm);
  } else {
    AtomSelectionSets& S = atom_selection_sets;
    const int n = S.indats.allocated ? std::min(S.nselatm[1], S.indats.ubound(1)) : 0;
    for (int k = 1; k <= n; ++k) list.push_back(S.indats(k, 1));
  }
  // A file of no atoms is refused by every coordinate reader: not written.
  if (list.empty()) {
    wrtmsg(836, "act37", Msg().S(1, make_output_name(var::FILE_NAME, ".B")));
    return;
  }
  write_structure(structure_view(model_atoms, model_residues, model_segments), list, model_remark_line);
  // Atoms no command has placed are written as undefined: said, never silent.
  int unplaced = 0;
  for (int a : list)
    if (a >= 1 && a <= model_atoms.natm && reals_equal(model_atoms.x(a), UNDEFINED_REAL)) ++unplaced;
  if (unplaced > 0) wrtmsg(821, "act37", Msg().I(1, unplaced));
  report_inverted_centres(list);
}

// Code 38: write the second model (every atom, radii 0).
void write_second_model_action() {
  ModelAtoms& A = second_model_atoms;
  if (A.natm <= 0) {
    wrtmsg(582, "act38");
    return;
  }
  for (int i = 1; i <= std::min(A.natm, A.radii.allocated ? A.radii.ubound() : 0); ++i) A.radii(i) = 0.0f;
  const std::vector<int> list = one_to(A.natm);
  write_structure(structure_view(A, second_model_residues, second_model_segments), list, " ");
}

}  // namespace trv
