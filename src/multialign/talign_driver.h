// The settings file of the alignment driver: key = value lines, one key a
// line, "#" starting a comment line.  TALIGN_DRIVER_USAGE below lists the keys
// (the driver prints it for --help).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "multialign/multialign.h"

namespace trv::ma {

inline constexpr std::string_view TALIGN_DRIVER_USAGE = R"usage(usage: talign_driver settings-file

The settings file of the alignment driver: key = value lines, one key a
line, "#" starting a comment line.  The driver's own keys:

  ALIGNMENT_FILE = fam.ali        the alignment to read (or SETUP_CODES)
  ALIGNMENT_FORMAT = PIR          PIR (default) or FASTA
  ALIGN_CODES = all               the codes to read (blank-separated), "all" by default
  SETUP_CODES = 1abc 2xyz         instead of a file: structure codes whose
                                  alignment rows come from their atom files
  OUTPUT_ALIGNMENT = out.ali      where the alignment goes
  OUTPUT_FORMAT = PIR             PIR (default) or FASTA

and the command's options by the names of their printed labels (FIT_ATOMS,
FIT, IMPROVE_ALIGNMENT, ATOM_FILES_DIRECTORY, WATER_IO, HETATM_IO,
HYDROGEN_IO, NO_TER, OUTPUT, FIT_ON_FIRST, WRITE_FIT, FIT_PDBNAM,
WRITE_WHOLE_PDB, CURRENT_DIRECTORY, FEATURE_WEIGHTS, NORMALIZE_PP_SCORES,
GAP_PENALTIES (2 values), GAP_FUNCTION, GAP_PENALTIES_2D (8 values),
GAP-GAP_SCORE, GAP-RESIDUE_SCORE, RR_FILE, OFF_DIAGONAL, OVERHANG,
LOCAL_ALIGNMENT, MATRIX_OFFSET, N_SUBOPT, SUBOPT_OFFSET, GAP_PENALTIES_3D
(2 values), ALIGN3D_TRF, RMS_CUTOFFS) and those without a label
(ALIGN_BLOCK, MAX_GAP_LENGTH, ALIGN_WHAT, EXTERNAL_MATRIX_KIND,
KEEP_MATRIX_KIND, FIT_SUFFIXES (2 values), SEQUENCE_FEATURE_MODE,
READ_SEQUENCE_MATRIX, WRITE_MATRIX_FILE, MATRIX_INPUT_FILE,
MATRIX_OUTPUT_FILE, SEQUENCE_WEIGHTING, PSEUDO_COUNT_WEIGHT,
PSSM_SCORE_SWITCH, PROFILE_SCORING, PROFILE_COMBINATION, BACKGROUND_FILE,
GENERALIZED_RR_FILE, FIX_OFFSETS, OUTPUT_CONTROL (5 values)).

Defaults other than the option block's: RR_FILE, BACKGROUND_FILE and
GENERALIZED_RR_FILE name the library's blosum62.mat, background.frq and
blosum62_generalized.mat; GAP_PENALTIES = 5 7 (for the sequence feature's
matrix turned into distances, KEEP_MATRIX_KIND off; README gives why).

Logical values are ON/OFF, T/F, TRUE/FALSE or 1/0 (any case).  An unknown
or repeated key, a value of the wrong kind or count, or an option word
outside its list stops the run: message 788 naming the file and the line.
)usage";

struct DriverSettings {
  std::string alignment_file, alignment_format = "PIR", output_alignment, output_format = "PIR";
  std::vector<std::string> align_codes = {"all"}, setup_codes;
  TalignOptions options;
};

// Reads the settings file.  Returns false after message 788 (the error
// status is raised; at the default STOP_ON_ERROR the run ends with status 1).
bool read_driver_settings(const std::string& path, DriverSettings& s);

}  // namespace trv::ma
