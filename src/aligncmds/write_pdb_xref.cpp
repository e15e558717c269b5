// Residue cross-reference file (code 105).
#include "aligncmds/write_pdb_xref.h"

#include <string_view>

#include "data/residue_types.h"
#include "data/specs.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/output_files.h"
#include "shell/strings.h"

namespace trv {

namespace {

// The residue a specification names, 0 when none; "!n" only within 1..nres.
int named_residue(std::string_view spec, std::span<const std::string> resnum, std::span<const std::string> chain,
                  int nres) {
  // An index outside 1..nres counts as naming no residue.
  const int i = residue_index_of_spec(spec, resnum, chain, nres);
  return i >= 1 && i <= nres ? i : 0;
}

std::string label_of(int i, std::span<const std::string> resnum, std::span<const std::string> chain) {
  return residue_id_label(resnum[static_cast<size_t>(i - 1)], chain_char(chain[static_cast<size_t>(i - 1)]));
}

}  // namespace

int write_pdb_xref(int unit, std::string_view file_name, std::span<const std::string> resnum,
                   std::span<const std::string> chain, std::span<const std::string> resnam, int nres,
                   std::string& first, std::string& last) {
  if (nres < 1) {
    wrtmsg(450, "write_pdb_xref");
    return 1;
  }
  // A `first` that names no residue is rewritten to residue 1's label, and the caller sees the
  // change; `last` likewise becomes the last residue's label.
  int i = named_residue(first, resnum, chain, nres);
  if (i == 0) {
    i = 1;
    first = label_of(1, resnum, chain);
  }
  int f = named_residue(last, resnum, chain, nres);
  if (f == 0) {
    f = nres;
    last = label_of(nres, resnum, chain);
  }
  // Labels come from the specifications as possibly rewritten above, so the header always names
  // residues that exist.
  const std::string label1 = residue_name_of_spec(first, resnum, chain, nres);
  const std::string label2 = residue_name_of_spec(last, resnum, chain, nres);
  // When `last` names a residue before `first`, the length is 0 or negative and the loop below
  // writes no residue lines.
  const int length = f - i + 1;

  const std::string name(trim(lstrip(file_name)));
  // If the file cannot be opened the routine returns 1 and nothing is written.
  if (open_output(unit, name) != 0) return 1;
  fmt_write(unit, "(a,1x,a/2(a,i6,1x,a/),a,i6/)",
            {It(std::string_view("Cross-referencing residue numbers in MODEL     :")), It(name),
             It(std::string_view("Beginning residue index (int), PDB number (str): ")), It(i), It(label1),
             It(std::string_view("Ending    residue index (int), PDB number (str): ")), It(f), It(label2),
             It(std::string_view("Length [residues]                              : ")), It(length)});
  for (int k = i; k <= f; ++k)
    fmt_write(unit, "(a,i6,1x,a,1x,a)",
              {It(std::string_view("INT_RESNUM PDB_RESNUM RESNAM: ")), It(k), It(label_of(k, resnum, chain)),
               It(name4_to_name3(resnam[static_cast<size_t>(k - 1)]))});
  // A failed close also returns 1, even though all lines were written.
  return close_output(unit) != 0 ? 1 : 0;
}

}  // namespace trv
