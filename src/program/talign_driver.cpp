// The alignment driver: runs the multiple-alignment command from a settings
// file (see multialign/talign_driver.h) with the program's start-up and log,
// "<file>.log".
//
//   talign_driver family.talign
#include <algorithm>

#include "alignment/alignment_core.h"
#include "alignment/alignment_slot.h"
#include "alignment/read_alignment.h"
#include "alignment/write_alignment.h"
#include "commands/command_support.h"
#include "data/allocators.h"
#include "data/capacities.h"
#include "data/groups.h"
#include "multialign/talign_driver.h"
#include "program/main_program.h"
#include "shell/messages.h"
#include "shell/run.h"
#include "shell/strings.h"
#include "shell/units.h"
#include "shell/variables.h"
#include "program/sanitizer_options.h"

namespace {

constexpr int ALIGNMENT_UNIT = 20;
constexpr int ATOM_FILE_UNIT = 13;
constexpr int WRITE_UNIT = 14;

// The position capacity the driver starts with for entries of up to n
// positions.
int alignment_room(int n) { return std::max(n, 1) + std::max(n, 1) / 2 + 2; }

void set_list(trv::StrVar& v, const std::vector<std::string>& values) {
  trv::resize_strvals(v, 0, "talign_driver");
  for (size_t i = 0; i < values.size(); ++i)
    trv::set_strval(v, static_cast<int>(i) + 1, values[i], "talign_driver");
}

int run(const std::string& path) {
  using namespace trv;
  ma::DriverSettings s;
  if (!ma::read_driver_settings(path, s)) return 1;
  ma::TalignOptions& o = s.options;
  StrVar codes, files;
  std::vector<std::string> found;  // the atom files of the set-up codes
  int nseq = 0, setup = 0;
  const int verbosity = 0;
  if (!s.setup_codes.empty()) {
    // The entries come from their atom files.
    const int n = static_cast<int>(s.setup_codes.size());
    found.resize(static_cast<size_t>(n));
    int most_atoms = 0;
    const int longest = get_naln(ATOM_FILE_UNIT, o.atom_files_directory, s.setup_codes, n, o.water_io, o.hetatm_io,
                                 o.hydrogen_io, found, &most_atoms);
    if (recover(0)) return 1;
    size_alignment_arrays(verbosity, n + 2);
    // Room for the entries as read and half again, what the merged groups
    // usually need; the alignment grows the capacity when a merge needs more.
    size_model_arrays(verbosity, alignment_room(longest), 0, 1.0f);
    // The structures' atoms take the room of the largest file, not that of
    // the atom-model rule for the position capacity.
    ask_structure_atoms(most_atoms);
    set_list(codes, s.setup_codes);
    set_list(files, s.setup_codes);
    nseq = n;
    setup = 1;
    alignment_data.naln = 0;
  } else {
    PirReadOptions opt;
    opt.atom_dirs = o.atom_files_directory;
    opt.water = o.water_io;
    opt.hetero = o.hetatm_io;
    opt.hydrogen = o.hydrogen_io;
    int eof = 0;
    // A counting pass sizes the arrays.
    set_list(codes, s.align_codes);
    {
      AlignmentSlot c = slot_view(alignment_data, nseq, codes, files);
      PirReadOptions counting = opt;
      counting.counting = true;
      read_alignment(ALIGNMENT_UNIT, ATOM_FILE_UNIT, s.alignment_file, c, cap::MAXRES, cap::MAXSEQ, false, false,
                     s.alignment_format, counting, eof);
      if (recover(0)) return 1;
      const int entries = std::max(num_strvals(codes), nseq), positions = c.naln;
      size_alignment_arrays(verbosity, entries + 2);
      size_model_arrays(verbosity, alignment_room(positions), 0, 1.0f);
    }
    set_list(codes, s.align_codes);
    resize_strvals(files, 0, "talign_driver");
    nseq = 0;
    AlignmentSlot a = slot_view(alignment_data, nseq, codes, files);
    read_alignment(ALIGNMENT_UNIT, ATOM_FILE_UNIT, s.alignment_file, a, cap::MAXRES, cap::MAXSEQ, false, false,
                   s.alignment_format, opt, eof);
    if (recover(0)) return 1;
    nseq = num_strvals(codes);
  }
  ma::TalignEntries entries{nseq, codes, files, setup, found};
  float score = 0.0f;
  if (ma::talign(o, entries, score) != 0) return 1;
  if (!s.output_alignment.empty()) {
    AlignmentSlot w = slot_view(alignment_data, nseq, codes, files);
    PapAnnotations ann;
    write_alignment(WRITE_UNIT, 6, s.output_alignment, s.output_format, w, ann, true);
    if (recover(0)) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  trv::start_driver(argc, argv, trv::ma::TALIGN_DRIVER_USAGE);
  trv::read_libraries();
  const int status = run(argv[1]);
  if (status != 0) trv::stop_error();
  trv::finish(0);
}
