/*
 * Holds helpers that the command actions share. They view TOP variables as spans and keep an
 * alignment slot's code, atom-file and count variables the same length. They find the largest
 * structure among a list of codes by reading each atom file, and turn a residue-range variable
 * into a residue range or an entry's file. database_present guards the searches.
 */
#include "commands/command_support.h"

#include <algorithm>

#include "alignment/rdseqpdb.h"
#include "data/capacities.h"
#include "data/specs.h"
#include "shell/messages.h"
#include "shell/variables.h"
#include "shell/strings.h"
#include "top/top_vars.h"
#include "structure/atom_files.h"

namespace trv {

namespace {

// The field width of the atom-file name that a range takes from an alignment entry.
constexpr int RANGE_FILE_LEN = 150;

// A value of a residue-range variable that names an alignment entry.
bool names_entry(std::string_view spec) {
  const std::string_view s = lstrip(spec);
  // The blank and "!" tests ignore leading blanks, but the ":" test looks at the whole value.
  return !s.empty() && s[0] != '!' && spec.find(':') == std::string_view::npos;
}

// The entry whose code holds the range word as a whole word; 0 when none.
int entry_of(std::string_view spec, std::span<const std::string> codes, int ncodes) {
  // The search looks at no more codes than ncodes or the span holds. A negative ncodes searches
  // nothing.
  const size_t n = std::min(static_cast<size_t>(std::max(ncodes, 0)), codes.size());
  return find_word_in_list(spec, codes.first(n));
}

}  // namespace

std::span<const std::string> str_values(TopVarId<std::string> id) {
  StrVar& v = top_var(id);
  // The span is empty when the variable has no storage.
  return v.val.allocated ? std::span<const std::string>(v.val.begin_ptr(), static_cast<size_t>(num_strvals(v)))
                         : std::span<const std::string>();
}

std::span<const int> int_values(TopVarId<int> id) {
  IntVar& v = top_var(id);
  return v.val.allocated ? std::span<const int>(v.val.begin_ptr(), static_cast<size_t>(num_intvals(v)))
                         : std::span<const int>();
}

void updcod(int n, int slot) {
  const bool first = slot == 1;
  resize_strvals(top_var(first ? var::ATOM_FILES : var::REFERENCE_ATOM_FILES), n, "updcod");
  resize_strvals(top_var(first ? var::ALIGN_CODES : var::REFERENCE_CODES), n, "updcod");
  set_intval(top_var(first ? var::ALIGNMENT_ENTRY_COUNT : var::REFERENCE_ENTRY_COUNT), 1, n, "updcod");
}

int get_naln(int unit, std::string_view dirs, std::span<const std::string> codes, int n, bool water, bool hetero,
             bool hydrogen, std::span<std::string> files, int* most_atoms) {
  atom_file_names(n, codes, dirs, files, 1);
  int largest = 0;
  if (most_atoms) *most_atoms = 0;
  if (n <= 0) return largest;
  // Each file is read whole, from its first to its last residue, with the water, hetero and
  // hydrogen choices given.
  const SeqPdbRequest whole{{"FIRST", "END", '@', ' '}, water, hetero, hydrogen, true};
  for (int k = 0; k < n; ++k) {
    int count = 0, status = 0, atoms = 0;
    rdseqpdb(unit, files[static_cast<size_t>(k)], whole, cap::MAXRES, count, {}, {}, {}, status, &atoms);
    // A file that fails to read is skipped, so its residues and atoms count toward neither largest
    // value.
    if (status > 0) {
      wrtmsg(378, "get_naln", Msg().I(1, status).S(1, files[static_cast<size_t>(k)]));
      continue;
    }
    largest = std::max(largest, count);
    if (most_atoms) *most_atoms = std::max(*most_atoms, atoms);
  }
  return largest;
}

void getchnrng(std::string_view spec1, std::string_view spec2, int alignment_deleted,
               std::span<const std::string> codes, std::span<const std::string> atom_files,
               const Array2<std::string>& range, const Array2<std::string>& alnchn, int ncodes,
               ResidueRangeSpec& out, std::span<const std::string> resnum, std::span<const std::string> chain,
               int nres) {
  // Only the second value can set the file name.
  if (names_entry(spec2)) {
    const int e = entry_of(spec2, codes, ncodes);
    if (e > 0 && static_cast<size_t>(e) <= atom_files.size())
      out.file_name = fixed_len(atom_files[static_cast<size_t>(e - 1)], RANGE_FILE_LEN);
    else
      wrtmsg(592, "getchnrng", Msg().S(1, trim(spec2)));
  }
  // When the first value is a residue specification, both values are resolved as residue
  // specifications, even a second value that named an entry.
  if (!names_entry(spec1)) {
    std::string number;
    char c = ' ';
    residue_number_chain_of_spec(spec1, number, c, resnum, chain, nres);
    out.first = fixed_len(number, 5);
    out.first_chain = c;
    residue_number_chain_of_spec(spec2, number, c, resnum, chain, nres);
    out.last = fixed_len(number, 5);
    out.last_chain = c;
    return;
  }
  // The message reports use while the alignment is deleted, but the lookup still goes on.
  if (alignment_deleted != 0) wrtmsg(592, "getchnrng", Msg().S(1, trim(spec1)));
  const int e = entry_of(spec1, codes, ncodes);
  // An entry beyond the columns of range or alnchn gives the message and leaves out as it was.
  if (e == 0 || e > range.ubound(2) || e > alnchn.ubound(2)) {
    wrtmsg(592, "getchnrng", Msg().S(1, trim(spec1)));
    return;
  }
  out.first = fixed_len(range(1, e), 5);
  out.last = fixed_len(range(2, e), 5);
  out.first_chain = chain_char(alnchn(1, e));
  out.last_chain = chain_char(alnchn(2, e));
}

bool database_present(std::string_view routine) {
  if (num_strvals(codep) > 0) return true;
  wrtmsg(825, routine);
  return false;
}

}  // namespace trv
