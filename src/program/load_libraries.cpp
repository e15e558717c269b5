#include "program/load_libraries.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "aligncmds/delete_alignment.h"
#include "alignment/alignment_state.h"
#include "data/allocators.h"
#include "data/capacities.h"
#include "data/groups.h"
#include "data/residue_types.h"
#include "energy/pseudo_atoms.h"
#include "energy/schedule.h"
#include "libfiles/atom_classes.h"
#include "libfiles/lib_io.h"
#include "libfiles/mainchain.h"
#include "data/model_io_state.h"
#include "data/residue_topology.h"
#include "libfiles/radii.h"
#include "libfiles/resdih.h"
#include "libfiles/restraint_libs.h"
#include "libfiles/restyp_reader.h"
#include "libfiles/score_matrix.h"
#include "libfiles/sstruc.h"
#include "restraints/restraint_settings.h"
#include "data/pdb_entries.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "shell/random.h"
#include "shell/strings.h"
#include "shell/library_list.h"
#include "top/top_vars.h"
#include "data/model_segments.h"

namespace trv {

namespace {

constexpr int LIB_UNIT = 11;
constexpr std::string_view ROUTINE = "topini";

// Index of the atom type "UNDF" in a radii library's list; 0 when none.
int undf_index(const RadiiLibrary& lib) {
  if (!lib.names.allocated || lib.ntypes < 1) return 0;
  return find_word_in_list("UNDF", std::span<const std::string>(lib.names.data.data(), static_cast<size_t>(lib.ntypes)));
}

// Value 1 of a string variable, or an empty string when "top.ini" did not
// define it.
std::string str_or_blank(TopVarId<std::string> v) {
  return var_exists(v) && num_strvals(top_var(v)) >= 1 ? svar(v, 1) : std::string();
}

// ---- Libraries that are there and whole -----------------------------------------
//
// Every library file read at start-up must exist and hold at least one valid
// record.  A library named "-" in the configuration is left out on purpose:
// it is not read and its table stays empty.  A failure is message 270 naming
// the file and the line, an error that ends the run at the default settings.
//
// The data libraries must end with a whole record (their last line ends with
// a line feed): a file cut in the middle of a record, by a copy or a download
// that stopped, is refused rather than read as a shorter table.  The two
// lists, the PDB-entry list and the feature-table list, hold one name a line
// and are edited by hand: their last line is read whether or not a line feed
// ends it, as the library list's is, as long as it is a whole entry: a line
// without its line feed that names no file is taken as a line cut short and
// refused (`list_end_whole`).

enum class Layout { Records, List };

bool left_out(std::string_view name) { return trim(name) == "-"; }

void refuse_library(const std::string& path, int line, std::string_view why) {
  wrtmsg(270, ROUTINE, Msg().sev(1).S(1, path).S(2, "(line " + std::to_string(line) + "): " + std::string(why)));
}

// Before a reader: false when the library is left out.  An empty file, and a
// library of records cut inside a record, are refused here; a missing file is
// left to the reader's opener.
bool library_wanted(std::string_view name, Layout layout = Layout::Records) {
  if (left_out(name)) return false;
  const std::string path = expand_env(strip(name));
  int lines = 0;
  bool cut = false;
  if (!library_lines(path, lines, cut)) return true;  // missing or unreadable: reported by the reader
  if (lines == 0) refuse_library(path, 1, "the file is empty");
  if (cut && layout == Layout::Records) refuse_library(path, lines, "the file ends inside a record");
  return true;
}

// The last line of a list when no line feed ends it and it is no comment:
// true with its text and number; false for a list that ends with a line feed
// (or cannot be read: its reader reports that).
bool unended_entry(std::string_view name, std::string& text, int& line) {
  if (left_out(name)) return false;
  bool cut = false;
  if (!library_lines(expand_env(strip(name)), line, cut, &text) || !cut) return false;
  return text.empty() || text[0] != '#';
}

// A file an entry names is there (or its compressed copy, which the readers
// open as the file).
bool named_file_exists(std::string_view file) {
  return filexs(file) || filexs(add_z_suffix(file)) || (file.ends_with(".Z") && filexs(strip_z_suffix(file)));
}

// A list's last line without its line feed is read when it is a whole entry:
// in the feature-table list, four words whose last two are "-" or name a
// file; in the PDB-entry list, the path of a file (or blanks).  Anything else is a list
// cut inside a line, refused with the file and the line, as a data library
// cut inside a record is.
void list_end_whole(std::string_view name, bool feature_tables) {
  std::string text;
  int line = 0;
  if (!unended_entry(name, text, line)) return;
  const std::string path = expand_env(strip(name));
  const std::string why = "the file ends inside a record (its last line, without a line feed, ";
  if (feature_tables) {
    std::vector<std::string> words(4);
    if (split_words(text, std::span<std::string>(words), KDT_NAME_LEN) < 4) {
      refuse_library(path, line, why + "gives no table and bin file)");
      return;
    }
    for (size_t k = 2; k < 4; ++k) {
      const std::string file = list_relative(words[k], name);
      if (file != "-" && !named_file_exists(file)) {
        refuse_library(path, line, why + "names no file: " + file + ")");
        return;
      }
    }
  } else if (const std::string file(trim(text)); count_words(text) > 0 && !named_file_exists(file)) {
    // (A line of blanks holds no entry of this list.)
    refuse_library(path, line, why + "names no file: " + file + ")");
  }
}

// After a reader: a table that received no record is refused.
void require_records(std::string_view name, int count) {
  if (count >= 1 || left_out(name)) return;
  const std::string path = expand_env(strip(name));
  int lines = 0;
  bool cut = false;
  if (!library_lines(path, lines, cut)) return;  // not readable: reported by the reader
  refuse_library(path, std::max(lines, 1), lines == 0 ? "the file is empty" : "no valid record in the file");
}

void check_class_count(int maps_count, int file_count, int message) {
  if (file_count != maps_count) wrtmsg(message, ROUTINE, Msg().I(1, maps_count).I(2, file_count));
}

// The empty start state of the model, alignment, restraint and schedule data.
void set_start_state() {
  for (int s = 1; s <= alignment_data.nresn.ubound(); ++s) alignment_data.nresn(s) = 0;
  contact_range = 25.0f;
  model_atoms.natm = 0;
  model_residues.nres = 0;
  second_model_atoms.natm = 0;
  second_model_residues.nres = 0;
  alignment_state.nseq2 = 0;
  restraint_set.ncsr = 0;
  restraint_set.natmcsr = 0;
  restraint_set.nprmcsr = 0;
  atom_type_restraint_set.nacsr = 0;
  atom_type_restraint_set.npacsr = 0;
  atom_type_restraint_set.nindatt = 0;
  pseudo_atom_list.natm_with_pseudo = 0;
  for (int k = 1; k <= N_SELECTION_SETS; ++k) atom_selection_sets.nselatm[k] = 0;
  atom_selection_sets.nselatm_psd = 0;
  model_segments.nsegm = 0;
  disulfide_list.nssb = 0;
  symmetry_definitions.nsym = 0;
  symmetry_definitions.nsegsym = 0;
  residue_topology_library.rtf_read_count = 0;
  model_remark_line.assign(REMARK_LINE_LEN, ' ');
  alignment_state.code_selection = fixed_len("@", CODE_SELECTION_LEN);
  if (var_exists(var::N_SCHEDULE)) set_intval(top_var(var::N_SCHEDULE), 1, 1, ROUTINE);
  optimization_schedule.nsteps = 1;
  optimization_schedule.span[1] = {0, 1000000};
  optimization_schedule.method[1] = 1;
  optimization_schedule.factor[1].fill(1.0f);
  optimization_schedule.factor[1][0] = 0.0f;
  template_restraint_settings = TemplateRestraintSettings{};
}

}  // namespace

void topini() {
  using namespace library_list;
  const int verbosity = int_value_or(var::OUTPUT_CONTROL, 5, 0);
  // 1. The first allocation of the shared data.
  allocate_all_data(verbosity);
  // 2. Residue types.
  const std::string restyp_file = str_or_blank(var::RESIDUE_TYPE_FILE);
  if (library_wanted(restyp_file)) {
    read_restyp_lib(LIB_UNIT, restyp_file);
    require_records(restyp_file, residue_type_library.complete_count);
  }
  // 3. Dihedral classes, residue groups, parameter sets, feature tables, atom equivalences.
  if (library_wanted(RESDIH_LIB)) rdrdih(LIB_UNIT, RESDIH_LIB, 0, residue_dihedral_library, MRESTYP, MDIHTYP, MDIHOPT);
  if (library_wanted(RESGRP_LIB)) {
    rdresgrp(LIB_UNIT, RESGRP_LIB, residue_group_library, MRESGRP, MRESCLS);
    require_records(RESGRP_LIB, residue_group_library.ngroups);
  }
  if (library_wanted(TRVPRM_LIB)) {
    rdamod(LIB_UNIT, TRVPRM_LIB, numeric_parameter_sets, MAXNA, MAXNX, MAXAMOD);
    int sets = 0;  // sets with coefficients
    for (int k = 1; k <= numeric_parameter_sets.nsets; ++k) sets += numeric_parameter_sets.ncoef(k) >= 1 ? 1 : 0;
    require_records(TRVPRM_LIB, sets);
  }
  if (library_wanted(KDT_LIB, Layout::List)) {
    list_end_whole(KDT_LIB, true);
    rdkdtfil(LIB_UNIT, KDT_LIB, kdt_file_list, MAX_KDTFILES);
    require_records(KDT_LIB, kdt_file_list.nentries);
  }
  if (library_wanted(ATMEQV_LIB))
    rdatmeqv(LIB_UNIT, ATMEQV_LIB, N_EQV_RESTYP, MAX_EQV_ATOMS, atom_equivalence_library);
  // 4. The atom-type list.
  // (A library left out skips the checks that compare it with another.)
  const bool radii = library_wanted(RADII_LIB);
  if (radii) {
    rdvdw(LIB_UNIT, RADII_LIB, radii_library, MATTYP, MAXMOD);
    require_records(RADII_LIB, radii_library.ntypes);
    undefined_atom_type = undf_index(radii_library);
    if (undefined_atom_type == 0) wrtmsg(627, ROUTINE);
  }
  // 5. The 1-4 radii, which must list the same types.
  if (library_wanted(RADII14_LIB)) {
    rdvdw(LIB_UNIT, RADII14_LIB, radii14_library, MATTYP, MAXMOD);
    require_records(RADII14_LIB, radii14_library.ntypes);
    if (radii) {
      if (radii14_library.ntypes != radii_library.ntypes) wrtmsg(628, ROUTINE);
      if (radii14_library.nmodels != radii_library.nmodels) wrtmsg(629, ROUTINE);
      for (int t = 1; t <= radii_library.ntypes; ++t) {
        const std::string other =
            t <= radii14_library.ntypes ? radii14_library.names(t) : std::string(ATOM_TYPE_LEN, ' ');
        if (radii_library.names(t) != other) wrtmsg(630, ROUTINE);
      }
    }
    undefined_atom_type = undf_index(radii14_library);
    if (undefined_atom_type == 0) wrtmsg(631, ROUTINE);
  }
  // 6. Secondary structure, restraint vocabulary, main-chain class maps.
  if (library_wanted(SSTRUC_LIB)) {
    rdsslib(LIB_UNIT, SSTRUC_LIB, sstruc_library, MRESSS, MSSTYP);
    require_records(SSTRUC_LIB, sstruc_library.nentries);
  }
  if (library_wanted(FEATS_LIB)) rdfeats(LIB_UNIT, FEATS_LIB, feature_library, MMTHCNS, MFEATS, MPHYCNS);
  const bool maps = library_wanted(MNCHDEF_LIB);
  if (maps) {
    rdcorvel(LIB_UNIT, MNCHDEF_LIB, mainchain_class_maps, MNCH_RESTYP);
    require_records(MNCHDEF_LIB, mainchain_class_maps.nblocks);
  }
  const int nclass = mainchain_class_maps.nclass;
  // 7. Main-chain classes and weights, each checked against the maps.
  int& count = mainchain_class_library.nclass;
  if (library_wanted(MNCH_LIB)) {
    rdclass(LIB_UNIT, MNCH_LIB, mainchain_class_library, count, MAXMNCH, MRESTYP, 0);
    if (maps) check_class_count(nclass, count, 632);
  }
  if (library_wanted(MNCH1_LIB)) {
    rdrwgh1(LIB_UNIT, mainchain_class_weights.per_type, MAXMNCH, MNCH_RESTYP, count, MNCH1_LIB);
    if (maps) check_class_count(nclass, count, 633);
  }
  if (library_wanted(MNCH2_LIB)) {
    rdrwgh2(LIB_UNIT, mainchain_class_weights.per_pair, MAXMNCH, MNCH_RESTYP, count, MNCH2_LIB);
    if (maps) check_class_count(nclass, count, 634);
  }
  if (library_wanted(MNCH3_LIB)) {
    rdrwgh2(LIB_UNIT, mainchain_class_weights.per_pair2, MAXMNCH, MNCH_RESTYP, count, MNCH3_LIB);
    if (maps) check_class_count(nclass, count, 635);
  }
  // 8. The residue score matrix must be a distance matrix.
  if (library_wanted(RR_MAT)) {
    rdrrwght(LIB_UNIT, RR_MAT, residue_score_matrix, MRESTYP);
    if (residue_score_matrix.kind != DISTANCE_MATRIX) wrtmsg(636, ROUTINE, Msg().R(1, residue_score_matrix.kind));
  }
  // 9. Atom classes: count, size, store.
  const std::string atom_class_file = str_or_blank(var::ATOM_CLASS_FILE);
  if (library_wanted(atom_class_file)) {
    read_atom_classes(LIB_UNIT, atom_class_file, true, atom_class_library, cap::MGRPATM, cap::MATTMOD);
    require_records(atom_class_file, atom_class_library.ngrpatm);
    size_atom_class_arrays(verbosity, atom_class_library.nattmod + 10, atom_class_library.ngrpatm + 10);
    read_atom_classes(LIB_UNIT, atom_class_file, false, atom_class_library, cap::MGRPATM, cap::MATTMOD);
  }
  // 10. The PDB-entry list: count, size, store.  The list may hold no entry
  // (only comments), but the file must be there and not empty.
  const bool entries = library_wanted(PDBENT_LIB, Layout::List);
  if (entries && !filexs(PDBENT_LIB) && !filexs(add_z_suffix(PDBENT_LIB)))
    wrtmsg(225, ROUTINE, Msg().sev(1).S(1, expand_env(strip(PDBENT_LIB))));
  // Its reader opens it quietly: a device or a pipe is refused here.
  if (entries && filexs(PDBENT_LIB) && !is_regular_file(PDBENT_LIB))
    wrtmsg(228, ROUTINE, Msg().sev(1).S(1, expand_env(strip(PDBENT_LIB))).S(2, "not a regular file"));
  if (entries) list_end_whole(PDBENT_LIB, false);
  if (entries) ipdbnam(LIB_UNIT, PDBENT_LIB, pdb_entry_list, 1);
  if (entries && pdb_entry_list.count >= 1) {
    cap::NPDBFIL = pdb_entry_list.count;
    anpdbfil(verbosity);
    ipdbnam(LIB_UNIT, PDBENT_LIB, pdb_entry_list, 0);
  }
  // 11. The empty alignment (the code list is kept).
  StrVar no_codes;
  StrVar& codes = var_exists(var::ALIGN_CODES) ? top_var(var::ALIGN_CODES) : no_codes;
  delete_alignment(codes, alignment_data.naln, alignment_data.ialn, alignment_state.deleted,
                   aligned_structures.memrange, aligned_structures.memalnchn, aligned_structures.mematmfull,
                   cap::MAXRES, cap::MAXSEQ, false);
  // 12. The start state.
  set_start_state();
  // 13. Warm up the random generator; its first call sets the seed variable to 1.
  int seed_fallback = -1;
  int& seed = int_var_defined(var::RAND_SEED, 1) ? ivar(var::RAND_SEED, 1) : seed_fallback;
  for (int k = 0; k < 200; ++k) subtractive_random(seed);
}

}  // namespace trv
