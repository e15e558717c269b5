// The writer of the residue topology library.
#include "libfiles/write_topology.h"

#include <algorithm>

#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/output_files.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {
// Twelve name slots per record, divided among the tuples: pairs fit six to a record, quadruples
// three.
constexpr int NAMES_PER_RECORD = 12;
using sv = std::string_view;
}  // namespace

void wrrtln(int unit, std::string_view keyword, const RtfNameList& list, int r) {
  const int tuple = list.tuple;
  // A tuple width of zero or less writes nothing; it also keeps the division below from dividing
  // by zero.
  if (tuple <= 0) return;
  const int n = list.n(r);
  const int per_record = NAMES_PER_RECORD / tuple;
  // Example: n = 7 pairs with per_record 6 give two records, one for tuples 1 to 6 and one for
  // tuple 7, each beginning with the keyword.
  for (int first = 1; first <= n; first += per_record) {
    std::string rec(keyword);
    rec += ' ';
    // The min bound stops the last record at tuple n.
    for (int i = first; i < std::min(n + 1, first + per_record); ++i)
      for (int k = 1; k <= tuple; ++k) {
        rec += strip(list.names(k, i, r));
        rec += ' ';
      }
    fmt_write(unit, "(a)", {It(rec)});
  }
}

void write_topology_model(int unit, std::string_view file_name, std::span<const std::string> type_names,
                          const ResidueTopologyLibrary& L, int mapres, int mcnsres, int mattyp,
                          std::string_view version) {
  (void)mcnsres;
  // If the output cannot be opened, nothing at all is written.
  if (open_output(unit, strip_z_suffix(file_name)) != 0) return;
  // Every number keeps a blank before it: one wider than its field widens it.
  const WidenNumberFields wide;

  fmt_write(unit, "(2a/2a/2a)",
            {It(sv("* CHARMM 22 residue topology file created by ")), It(version),
             It(sv("* Atom type index does not correspond to original CHARMM ")), It(sv("atom type index.")),
             It(sv("* Other features might also differ from the original ")), It(sv("CHARMM."))});
  if (L.rtf_mass.allocated) {
    // A MASS record is written only for an index that exists in all three: the names given, mattyp
    // and the mass array.
    const int nt = std::min({static_cast<int>(type_names.size()), mattyp, L.rtf_mass.extent()});
    for (int i = 1; i <= nt; ++i) {
      const float m = L.rtf_mass(i);
      // A mass of zero means the type gets no MASS record.
      if (m == 0.0f) continue;
      // Five decimals, so that masses read back unchanged.
      fmt_write(unit, "(a4,2x,i4,1x,a4,1x,f10.5)",
                {It(sv("MASS")), It(i), It(type_names[static_cast<size_t>(i - 1)], 4), It(m)});
    }
  }
  fmt_write(unit, "(a/a/a/a/a/a)",
            {It(sv("DECL -CA")), It(sv("DECL -C")), It(sv("DECL -O")), It(sv("DECL +N")), It(sv("DECL +HN")),
             It(sv("DECL +CA"))});
  fmt_write(unit, "(a)", {It(sv("DEFA FIRS NTER LAST CTER"))});
  // Built from the two flags; with both off the record reads "AUTO NONE", so the state of the
  // flags is always written out.
  const sv autoline = L.rtf_auto_angles && L.rtf_auto_dihedrals ? sv("AUTO ANGLES DIHE")
                      : L.rtf_auto_angles                        ? sv("AUTO ANGLES")
                      : L.rtf_auto_dihedrals                     ? sv("AUTO DIHE")
                                                                 : sv("AUTO NONE");
  fmt_write(unit, "(a/)", {It(autoline)});

  // Without allocated defined flags there are no entries; otherwise rtf_nentries is capped at the
  // array's extent.
  const int nent = L.rtf_defined.allocated ? std::min(L.rtf_nentries, L.rtf_defined.extent()) : 0;
  for (int r = 1; r <= nent; ++r) {
    if (!L.rtf_defined(r)) continue;
    const sv kw = L.rtf_is_patch(r) ? sv("PRES") : sv("RESI");
    fmt_write(unit, "(a4,1x,a4,3x,f9.5)", {It(kw), It(L.rtf_name(r), 4), It(L.rtf_charge(r))});
    // The atom count is capped at mapres, as is the deleted-atom count below.
    const int na = std::min(L.rtf_natoms(r), mapres);
    for (int a = 1; a <= na; ++a)
      fmt_write(unit, "(a4,1x,a4,1x,a4,1x,f10.5)",
                {It(sv("ATOM")), It(L.rtf_atom_name(a, r), 4), It(L.rtf_atom_type(a, r), 4),
                 It(L.rtf_atom_charge(a, r))});
    const int nd = std::min(L.rtf_ndeleted_atoms(r), mapres);
    for (int a = 1; a <= nd; ++a) {
      const std::string rec = "DELE ATOM " + std::string(strip(L.rtf_deleted_atom(a, r)));
      fmt_write(unit, "(a)", {It(rec)});
    }
    wrrtln(unit, "DELE BOND", L.rtf_deleted_bonds, r);
    wrrtln(unit, "DELE ANGL", L.rtf_deleted_angles, r);
    wrrtln(unit, "DELE DIHE", L.rtf_deleted_dihedrals, r);
    wrrtln(unit, "DELE IMPR", L.rtf_deleted_impropers, r);
    wrrtln(unit, "BOND", L.rtf_bonds, r);
    wrrtln(unit, "ANGL", L.rtf_angles, r);
    wrrtln(unit, "DIHE", L.rtf_dihedrals, r);
    wrrtln(unit, "IMPR", L.rtf_impropers, r);
    const RtfNameList& ic = L.rtf_ic_atoms;
    for (int i = 1; i <= ic.n(r); ++i) {
      // The RTF_IC_VALUES numbers of IC line i are taken as one contiguous run starting at
      // rtf_ic_values(1, i, r).
      const std::span<const float> v(&L.rtf_ic_values(1, i, r), RTF_IC_VALUES);
      // The four names go out unstripped in 7-wide fields, unlike the name lists, which wrrtln
      // strips.
      fmt_write(unit, "(a2,1x,4(a7,1x),5(1x,f9.4))",
                {It(sv("IC")), It(ic.names(1, i, r), 7), It(ic.names(2, i, r), 7), It(ic.names(3, i, r), 7),
                 It(ic.names(4, i, r), 7), It(v)});
    }
    fmt_write(unit, "(a4,1x,a4,1x,a4,1x,a4,1x,a4)",
              {It(sv("PATC")), It(sv("FIRS")), It(L.rtf_first_patch(r), 4), It(sv("LAST")),
               It(L.rtf_last_patch(r), 4)});
    // A blank record ends each entry.
    fmt_write(unit, "(' ')", {});
  }
  close_output(unit);
}

}  // namespace trv
