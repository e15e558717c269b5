// The TOP vocabulary in the code: the command codes under their names and
// the variables as typed constants (list and number) under their names.
// Generated from lib/src/commands.tsv and lib/src/variables.tsv by
// tools/gen_lib.py; edit the tables, not this file.
#pragma once

#include <string>

namespace trv {

// A command code of TOP.
enum class Command : int {
  // Command codes run from 1 to 122 without a gap, so `code_of` maps every enumerator into 1..122
  // and 0 is not a code.
  NOT_A_COMMAND = 1,
  NO_OPERATION = 2,
  STOP = 3,
  LABEL = 4,
  GO_TO = 5,
  INTEGER = 6,
  REAL = 7,
  END_DO = 8,
  DO = 9,
  CALL = 10,
  RELOAD_DEFINITIONS = 11,
  WRITE_LINE = 12,
  CALCULATE = 13,
  BUILD_STRING = 14,
  STRING = 15,
  LOGICAL = 16,
  SUBROUTINE = 17,
  END_SUBROUTINE = 18,
  INCLUDE = 19,
  RETURN = 20,
  READ_LINE = 21,
  OPEN_FILE = 22,
  CLOSE_FILE = 23,
  IF_NUMERIC = 24,
  WRITE_PROGRAM = 25,
  RUN_SHELL = 26,
  CHECK_FILE = 27,
  IF_STRING = 28,
  CPU_TIME_MARK = 29,
  EMPTY_STATEMENT = 30,
  READ_RESTRAINTS = 31,
  READ_SCHEDULE = 32,
  WRITE_RESTRAINTS = 33,
  READ_MODEL = 34,
  SUPERPOSE_MODELS = 35,
  COMPARE_STRUCTURES = 36,
  WRITE_MODEL = 37,
  WRITE_SECOND_MODEL = 38,
  OPTIMIZE = 39,
  EVALUATE_ENERGY = 40,
  READ_SECOND_MODEL = 41,
  SELECT_ATOMS = 42,
  ROTATE_DIHEDRALS = 43,
  READ_ALIGNMENT = 44,
  DELETE_ALIGNMENT = 45,
  OPEN_AUXILIARY_FILE = 46,
  APPLY_PATCH = 47,
  TRANSFER_RESIDUE_NUMBERS = 48,
  MAKE_SCHEDULE = 49,
  WRITE_SCHEDULE = 50,
  IDENTITY_TABLE = 51,
  // Code 52 is held by a placeholder name and left unused, so the list keeps its unbroken
  // numbering.
  RESERVED_52 = 52,
  BUILD_COORDINATES = 53,
  GENERATE_TOPOLOGY = 54,
  MAKE_RESTRAINTS = 55,
  READ_TOPOLOGY = 56,
  READ_PARAMETERS = 57,
  WRITE_TOPOLOGY_LIBRARY = 58,
  REDUCE_TOPOLOGY = 59,
  TRANSFORM_COORDINATES = 60,
  WRITE_ALIGNMENT = 61,
  REORDER_ATOMS = 62,
  SELECT_RESTRAINTS = 63,
  KEEP_SELECTED_RESTRAINTS = 64,
  DELETE_RESTRAINT = 65,
  ADD_RESTRAINT = 66,
  TRANSFER_COORDINATES = 67,
  RANDOMIZE_COORDINATES = 68,
  CHECK_DERIVATIVES = 69,
  // Placeholder at 70, like the one at 52.
  RESERVED_70 = 70,
  SELECT_HOT_ATOMS = 71,
  REINDEX_RESTRAINTS = 72,
  ALIGN_SEQUENCES = 73,
  SEARCH_SEQUENCES = 74,
  ALIGN_STRUCTURES = 75,
  ORIENT_MODEL = 76,
  DESCRIBE_ALIGNMENT = 77,
  COMPARE_SEQUENCES = 78,
  ALIGN_MANY_STRUCTURES = 79,
  ALIGN_MANY_SEQUENCES = 80,
  SEQUENCE_TO_ALIGNMENT = 81,
  // Placeholder at 82.
  RESERVED_82 = 82,
  MUTATE_RESIDUES = 83,
  PATCH_MODEL_DISULFIDES = 84,
  ANALYSE_STRUCTURE = 85,
  PRINCIPAL_COORDINATES = 86,
  READ_SECOND_ALIGNMENT = 87,
  COMPARE_ALIGNMENTS = 88,
  CONSENSUS_ALIGNMENT = 89,
  // Placeholder at 90.
  RESERVED_90 = 90,
  SPLINE_RESTRAINTS = 91,
  RENAME_SEGMENTS = 92,
  DEFINE_SYMMETRY = 93,
  PATCH_TEMPLATE_DISULFIDES = 94,
  CHECK_ALIGNMENT = 95,
  ALIGN_SEQUENCE_STRUCTURE = 96,
  COLOR_MODEL_BY_ALIGNMENT = 97,
  STANDARDIZE_ATOM_NAMES = 98,
  DENDROGRAM = 99,
  EXPAND_ALIGNMENT = 100,
  CLEAR_COORDINATES = 101,
  READ_ATOM_CLASSES = 102,
  MATCH_SEGMENTS = 103,
  READ_RESIDUE_TYPES = 104,
  WRITE_RESIDUE_CROSS_REF = 105,
  MAKE_RANDOM_REGION = 106,
  WRITE_CHAIN_FILES = 107,
  // Placeholder at 108.
  RESERVED_108 = 108,
  PROFILE_SEARCH = 109,
  READ_SEQUENCE_DATABASE = 110,
  WRITE_SEQUENCE_DATABASE = 111,
  // Placeholder at 112.
  RESERVED_112 = 112,
  READ_PROFILE = 113,
  WRITE_PROFILE = 114,
  ALIGNMENT_TO_PROFILE = 115,
  PROFILE_TO_ALIGNMENT = 116,
  PROTEIN_VOLUME = 117,
  FIND_CAVITIES = 118,
  TRIM_OVERHANGS = 119,
  CLUSTER_SEQUENCES = 120,
  DELETE_FILE = 121,
  // The last and highest code; the enumeration has no code above 122.
  RESERVED_122 = 122,
};

// The code of a command, as the interpreter stores it.
constexpr int code_of(Command command) { return static_cast<int>(command); }

// A TOP variable: its list (by the type of its values) and its number.
template <class V>
struct TopVarId {
  // `n` is the variable's number within the list chosen by `V`: int selects `vars::ints`, float
  // `vars::reals`, `std::string` `vars::strs` and bool `vars::logs`. `V` is a tag only, and no
  // value is stored here.
  int n;
};

namespace var {
// integer variables
inline constexpr TopVarId<int> FILE_UNIT{1};
// The integer numbers 1 to 9 are consecutive; the next one is 31, so this table names no integer
// variable from 10 to 30.
inline constexpr TopVarId<int> ID1{2};
inline constexpr TopVarId<int> ID2{3};
inline constexpr TopVarId<int> NUMBER_TEXT_FORMAT{4};
inline constexpr TopVarId<int> FILE_EXISTS{5};
// `trevanix_init` creates integer 6 under this name with five fixed values, all set to 1, before
// any library is read.
inline constexpr TopVarId<int> OUTPUT_CONTROL{6};
// `trevanix_init` creates integer 7 under this name with one fixed value set to 1.
inline constexpr TopVarId<int> STOP_ON_ERROR{7};
// `trevanix_init` creates integer 8 under this name with one fixed value set to 0.
inline constexpr TopVarId<int> ERROR_STATUS{8};
inline constexpr TopVarId<int> FILE_LINE_COUNT{9};
inline constexpr TopVarId<int> SCHEDULE_STEP{31};
// Number 32 is skipped between 31 and 33, and 34 between 33 and 35.
inline constexpr TopVarId<int> NLOGN_USE{33};
inline constexpr TopVarId<int> RESIDUE_GROUP{35};
inline constexpr TopVarId<int> MAX_ITERATIONS{36};
inline constexpr TopVarId<int> RAND_SEED{37};
inline constexpr TopVarId<int> VARIABILITY_MODE{38};
inline constexpr TopVarId<int> HOT_FLANK_RESIDUES{39};
inline constexpr TopVarId<int> ATOM_MODEL{40};
inline constexpr TopVarId<int> SEGMENT_START_NUMBERS{41};
inline constexpr TopVarId<int> N_SCHEDULE{42};
inline constexpr TopVarId<int> DISTANCE_SD_MODEL{43};
inline constexpr TopVarId<int> ACCESSIBILITY_COLUMN{44};
inline constexpr TopVarId<int> RESIDUE_SPAN_RANGE{45};
inline constexpr TopVarId<int> MAX_GAP_LENGTH{46};
inline constexpr TopVarId<int> OPTIMIZATION_METHOD{47};
inline constexpr TopVarId<int> LOOP_EXTENSIONS{48};
inline constexpr TopVarId<int> ALIGNMENT_ENTRY_COUNT{49};
inline constexpr TopVarId<int> PROGRESS_INTERVAL{50};
inline constexpr TopVarId<int> TOP_CHAINS_LISTED{51};
inline constexpr TopVarId<int> EQUILIBRATE{52};
inline constexpr TopVarId<int> ALLOWED_GAPS{53};
inline constexpr TopVarId<int> ALIGN_BLOCK{54};
inline constexpr TopVarId<int> SELECTION_SET{55};
inline constexpr TopVarId<int> MIN_SELECTED_ATOMS{56};
inline constexpr TopVarId<int> RANDOMIZATIONS{57};
inline constexpr TopVarId<int> OFF_DIAGONAL{58};
inline constexpr TopVarId<int> DISTANCE_GROUP{59};
inline constexpr TopVarId<int> OVERHANG{60};
inline constexpr TopVarId<int> SPLINE_SELECTOR{61};
inline constexpr TopVarId<int> SCHEDULE_SECTION{62};
inline constexpr TopVarId<int> NONBONDED_SEL_ATOMS{63};
inline constexpr TopVarId<int> SPLINE_MIN_POINTS{64};
inline constexpr TopVarId<int> SHEET_PAIRING{65};
inline constexpr TopVarId<int> PROFILE_WINDOW{66};
inline constexpr TopVarId<int> RESTRAINT_SPAN_RANGE{67};
inline constexpr TopVarId<int> N_SUBOPT{68};
// Number 69 is skipped in the integer list.
inline constexpr TopVarId<int> SEGMENT_LOOP_LENGTHS{70};
inline constexpr TopVarId<int> SEGMENT_SHIFTS{71};
inline constexpr TopVarId<int> SEGMENT_REPORT_STEP{72};
inline constexpr TopVarId<int> BINORMAL_CONTEXT{73};
inline constexpr TopVarId<int> SEGMENT_START_GROWTH{74};
inline constexpr TopVarId<int> SEGMENT_END_GROWTH{75};
inline constexpr TopVarId<int> EXPANSION_RANGES{76};
inline constexpr TopVarId<int> REFERENCE_ENTRY_COUNT{77};
inline constexpr TopVarId<int> RESIDUE_CAPACITY{78};
inline constexpr TopVarId<int> REGION_SIZE{79};
inline constexpr TopVarId<int> LOOP_LENGTH_RANGE{80};
inline constexpr TopVarId<int> MIN_CHAIN_LENGTH{81};
inline constexpr TopVarId<int> MIN_STANDARD_RESIDUES{82};
inline constexpr TopVarId<int> NUMBER_OF_STEPS{83};
inline constexpr TopVarId<int> MINMAX_DB_SEQ_LEN{84};
inline constexpr TopVarId<int> N_PROF_ITERATIONS{85};
inline constexpr TopVarId<int> PROFILE_SPARE_INTEGER{86};
inline constexpr TopVarId<int> ENTRY_CAPACITY{87};
inline constexpr TopVarId<int> ALIGNMENT_FILE_END{88};
inline constexpr TopVarId<int> MIN_BASE_ENTRIES{89};
inline constexpr TopVarId<int> ACCESSIBILITY_TYPE{90};
inline constexpr TopVarId<int> IDENTITY_CUTOFF{91};
inline constexpr TopVarId<int> LENGTH_DIFFERENCE_MAX{92};
inline constexpr TopVarId<int> COVERAGE_BOUND{93};
inline constexpr TopVarId<int> MAX_NONSTANDARD_COUNT{94};
inline constexpr TopVarId<int> INVERTED_CENTRES{95};
// The highest integer number in this table.
inline constexpr TopVarId<int> TEMPLATE_GAPS_JOINED{96};
// real variables
inline constexpr TopVarId<float> OPERANDS{1};
// Apart from OPERANDS at 1, the real numbers start at 31. OPERANDS and FILE_UNIT share the number
// 1 but name different records, because the `TopVarId` types select different lists.
inline constexpr TopVarId<float> UPDATE_DYNAMIC{31};
inline constexpr TopVarId<float> MATRIX_OFFSET{32};
inline constexpr TopVarId<float> SPHERE_STDV{33};
inline constexpr TopVarId<float> VIOL_REPORT_CUT{34};
inline constexpr TopVarId<float> DERIVATIVE_CUTOFFS{35};
inline constexpr TopVarId<float> TRANSLATION{36};
// Numbers 37 to 41 are skipped in the real list.
inline constexpr TopVarId<float> MIN_ATOM_SHIFT{42};
inline constexpr TopVarId<float> RANDOM_DEVIATION{43};
inline constexpr TopVarId<float> RMS_CUTOFFS{44};
inline constexpr TopVarId<float> TEMPERATURE{45};
inline constexpr TopVarId<float> MD_TIME_STEP{46};
inline constexpr TopVarId<float> RADII_FACTOR{47};
inline constexpr TopVarId<float> LENNARD_JONES_SWITCH{48};
inline constexpr TopVarId<float> COULOMB_JONES_SWITCH{49};
inline constexpr TopVarId<float> ROTATION_MATRIX{50};
inline constexpr TopVarId<float> COMPONENT_CUTOFF{51};
inline constexpr TopVarId<float> SYMMETRY_WEIGHT{52};
inline constexpr TopVarId<float> MAX_TEMPLATE_DISTANCE{53};
inline constexpr TopVarId<float> STRENGTH_CUTOFFS{54};
inline constexpr TopVarId<float> RESTRAINT_NUMBERS{55};
inline constexpr TopVarId<float> SPHERE_RADIUS{56};
inline constexpr TopVarId<float> SLAB{57};
inline constexpr TopVarId<float> HOT_NEIGHBOUR_RADIUS{58};
inline constexpr TopVarId<float> CAP_ATOM_SHIFT{59};
inline constexpr TopVarId<float> OBJECTIVE_VALUE{60};
inline constexpr TopVarId<float> GAP_PENALTIES_3D{61};
inline constexpr TopVarId<float> CONTACT_SHELL{62};
inline constexpr TopVarId<float> SD_COEFFICIENTS{63};
// Number 64 is skipped in the real list.
inline constexpr TopVarId<float> DIELECTRIC{65};
inline constexpr TopVarId<float> ROTATION_ANGLE{66};
inline constexpr TopVarId<float> ROTATION_AXIS{67};
inline constexpr TopVarId<float> SPLINE_STEP{68};
inline constexpr TopVarId<float> SPLINE_RANGE_WIDTH{69};
inline constexpr TopVarId<float> GAP_PENALTIES_2D{70};
inline constexpr TopVarId<float> GROUP_SCALE_FACTORS{71};
inline constexpr TopVarId<float> CLUSTER_CUT{72};
inline constexpr TopVarId<float> GAP_PENALTIES_1D{73};
inline constexpr TopVarId<float> RANDOMIZE_THRESHOLD{74};
inline constexpr TopVarId<float> VIOL_REPORT_CUT2{75};
inline constexpr TopVarId<float> SIGNIF_CUTOFF{76};
inline constexpr TopVarId<float> SEGMENT_SCORE_CUTOFF{77};
inline constexpr TopVarId<float> FIX_OFFSETS{78};
inline constexpr TopVarId<float> INTEGRATION_STEP{79};
inline constexpr TopVarId<float> REGION_ACCESS_CUTOFF{80};
inline constexpr TopVarId<float> PROBE_RADIUS{81};
inline constexpr TopVarId<float> REFERENCE_DISTANCE{82};
inline constexpr TopVarId<float> SUBOPT_OFFSET{83};
inline constexpr TopVarId<float> PROFILE_SMOOTHING{84};
inline constexpr TopVarId<float> NEIGHBOUR_CUTOFF{85};
inline constexpr TopVarId<float> RESOLUTION_LIMIT{86};
// Numbers 87 to 90 are skipped in the real list.
inline constexpr TopVarId<float> GRID_UNIT{91};
inline constexpr TopVarId<float> PROFILE_SPARE_REAL{92};
inline constexpr TopVarId<float> SHORT_RANGE_CUTOFF{93};
inline constexpr TopVarId<float> LONG_RANGE_CUTOFF{94};
inline constexpr TopVarId<float> SD_GAP_COEFFICIENTS{95};
inline constexpr TopVarId<float> EVALUE_CUTOFF{96};
inline constexpr TopVarId<float> MIN_CAVITY_VOLUME{97};
inline constexpr TopVarId<float> CLUSTER_DISTANCE{98};
// The highest real number in this table.
inline constexpr TopVarId<float> PSEUDO_COUNT_SCALE{99};
// string variables
inline constexpr TopVarId<std::string> OUTPUT_WORDS{1};
// The string numbers 1 to 20 are consecutive, and the next one is 31.
inline constexpr TopVarId<std::string> DECLARED_NAMES{2};
inline constexpr TopVarId<std::string> ROUTINE_NAME{3};
inline constexpr TopVarId<std::string> FILE_NAME_ROOT{4};
inline constexpr TopVarId<std::string> INPUT_DIRECTORIES{5};
inline constexpr TopVarId<std::string> FILE_IDENTIFIER{6};
inline constexpr TopVarId<std::string> OPERATION{7};
inline constexpr TopVarId<std::string> RESULT_VARIABLE{8};
inline constexpr TopVarId<std::string> TEXT_PARTS{9};
inline constexpr TopVarId<std::string> USER_FILE_NAME{10};
inline constexpr TopVarId<std::string> INCLUDE_FILE{11};
inline constexpr TopVarId<std::string> FILE_NAME{12};
inline constexpr TopVarId<std::string> INPUT_LINE{13};
inline constexpr TopVarId<std::string> THEN_STATEMENT{14};
inline constexpr TopVarId<std::string> ELSE_STATEMENT{15};
inline constexpr TopVarId<std::string> SHELL_COMMAND{16};
inline constexpr TopVarId<std::string> FILE_EXTENSION{17};
inline constexpr TopVarId<std::string> OUTPUT_DIRECTORY{18};
inline constexpr TopVarId<std::string> FILE_ACCESS{19};
inline constexpr TopVarId<std::string> FILE_STATUS{20};
inline constexpr TopVarId<std::string> BUILD_METHOD{31};
inline constexpr TopVarId<std::string> DIHEDRAL_TYPES{32};
inline constexpr TopVarId<std::string> RES_TYPES{33};
inline constexpr TopVarId<std::string> ATOM_TYPES{34};
inline constexpr TopVarId<std::string> VARIABILITY_FILE{35};
inline constexpr TopVarId<std::string> ALIGN_CODES{36};
inline constexpr TopVarId<std::string> ATOM_FILES{37};
inline constexpr TopVarId<std::string> OUTPUT{38};
inline constexpr TopVarId<std::string> DIHEDRAL_CHANGE{39};
inline constexpr TopVarId<std::string> FIT_ATOMS{40};
inline constexpr TopVarId<std::string> MODEL_FORMAT{41};
inline constexpr TopVarId<std::string> MODEL_ENTRY_CODE{42};
inline constexpr TopVarId<std::string> RESTRAINT_TYPE{43};
inline constexpr TopVarId<std::string> ALIGNMENT_FORMAT{44};
// Number 45 is skipped in the string list.
inline constexpr TopVarId<std::string> ALIGNMENT_ANNOTATIONS{46};
inline constexpr TopVarId<std::string> RESIDUE_TYPE_NAME{47};
inline constexpr TopVarId<std::string> MATRIX_FILE{48};
inline constexpr TopVarId<std::string> TEMPLATE_WEIGHTING{49};
inline constexpr TopVarId<std::string> DISTANCE_ATOMS{50};
inline constexpr TopVarId<std::string> REFERENCE_ATOM{51};
// Number 52 is skipped in the string list.
inline constexpr TopVarId<std::string> RESTRAINT_ATOMS{53};
inline constexpr TopVarId<std::string> CENTRAL_ATOM{54};
inline constexpr TopVarId<std::string> SELECTION_MODE{55};
inline constexpr TopVarId<std::string> SELECTION_SEARCH{56};
inline constexpr TopVarId<std::string> SELECTION_STATUS{57};
inline constexpr TopVarId<std::string> SELECTION_SEGMENT{58};
inline constexpr TopVarId<std::string> SELECTION_SCOPE{59};
inline constexpr TopVarId<std::string> REFERENCE_CODES{60};
inline constexpr TopVarId<std::string> MD_RETURNED_MODEL{61};
inline constexpr TopVarId<std::string> ATOM_CLASS_FILE{62};
inline constexpr TopVarId<std::string> RR_FILE{63};
inline constexpr TopVarId<std::string> SEQ_DATABASE_FILE{64};
inline constexpr TopVarId<std::string> MODEL_RANGE{65};
inline constexpr TopVarId<std::string> SECOND_MODEL_RANGE{66};
inline constexpr TopVarId<std::string> ATOM_FILES_DIRECTORY{67};
inline constexpr TopVarId<std::string> SEARCH_OPTIONS{68};
inline constexpr TopVarId<std::string> RESTRAINT_FORMAT{69};
inline constexpr TopVarId<std::string> CHAINS_LIST{70};
inline constexpr TopVarId<std::string> SEGMENT_CHAIN_IDS{71};
inline constexpr TopVarId<std::string> RESIDUE_LIST{72};
inline constexpr TopVarId<std::string> BLOCK_ALIGNMENT_MODE{73};
inline constexpr TopVarId<std::string> CLUSTER_METRIC{74};
inline constexpr TopVarId<std::string> SEQUENCE_GROUP_FILE{75};
inline constexpr TopVarId<std::string> RESIDUE_TYPE_FILE{76};
inline constexpr TopVarId<std::string> SWAP_RESIDUE_TYPES{77};
inline constexpr TopVarId<std::string> REFERENCE_ATOM_FILES{78};
inline constexpr TopVarId<std::string> MATRIX_INPUT_FILE{79};
inline constexpr TopVarId<std::string> MATRIX_OUTPUT_FILE{80};
inline constexpr TopVarId<std::string> POSITION_WEIGHTS_FILE{81};
inline constexpr TopVarId<std::string> GAP_FACTOR_DUMP_FILE{82};
inline constexpr TopVarId<std::string> ACCEPTED_ENTRY_TYPES{83};
inline constexpr TopVarId<std::string> SEQ_DATABASE_FORMAT{84};
inline constexpr TopVarId<std::string> PROFILE_FORMAT{85};
// Number 86 is skipped in the string list.
inline constexpr TopVarId<std::string> TRIM_ENTRIES{87};
inline constexpr TopVarId<std::string> BASE_ENTRIES{88};
// Numbers 89 to 91 are skipped in the string list.
inline constexpr TopVarId<std::string> FIT_FILE_SUFFIXES{92};
// Numbers 93 and 94 are skipped in the string list.
inline constexpr TopVarId<std::string> SCORE_FILE_KIND{95};
inline constexpr TopVarId<std::string> SEQUENCE_GROUPS_FILE{96};
inline constexpr TopVarId<std::string> REPRESENTATIVES_FILE{97};
// The highest string number in this table.
inline constexpr TopVarId<std::string> PROFILE_SCORES_FILE{98};
// logical variables
inline constexpr TopVarId<bool> RESERVED_SWITCH{15};
// The logical list has only RESERVED_SWITCH at 15 below 31.
inline constexpr TopVarId<bool> FIT{31};
inline constexpr TopVarId<bool> REFINE_EQUIVALENCES{32};
// Numbers 33 and 34 are skipped in the logical list.
inline constexpr TopVarId<bool> DYNAMIC_SPHERE{35};
inline constexpr TopVarId<bool> DYNAMIC_LENNARD{36};
inline constexpr TopVarId<bool> DYNAMIC_COULOMB{37};
inline constexpr TopVarId<bool> WRITE_FIT{38};
inline constexpr TopVarId<bool> WRITE_PLOT_DATA{39};
inline constexpr TopVarId<bool> ADD_RESTRAINTS{40};
inline constexpr TopVarId<bool> ADD_SEGMENTS{41};
inline constexpr TopVarId<bool> DROP_GAP_COLUMNS{42};
// Number 43 is skipped in the logical list.
inline constexpr TopVarId<bool> LOCAL_ALIGNMENT{44};
inline constexpr TopVarId<bool> WATER_IO{45};
inline constexpr TopVarId<bool> HETATM_IO{46};
inline constexpr TopVarId<bool> HYDROGEN_IO{47};
inline constexpr TopVarId<bool> BUILD_ALL_ATOMS{48};
inline constexpr TopVarId<bool> ADD_TO_ALIGNMENT{49};
inline constexpr TopVarId<bool> USE_SIMILARITY{50};
inline constexpr TopVarId<bool> DEFAULT_PATCHES{51};
inline constexpr TopVarId<bool> INTERSEGMENT_PAIRS{52};
inline constexpr TopVarId<bool> MULTIPLE_STARTS{53};
inline constexpr TopVarId<bool> PAIRWISE_CONSERVATION{54};
inline constexpr TopVarId<bool> INITIALIZE_VELOCITIES{55};
inline constexpr TopVarId<bool> SYMMETRY_APPEND{56};
inline constexpr TopVarId<bool> SPLINE_NEW_RESTRAINTS{57};
inline constexpr TopVarId<bool> ADD_PARAMETERS{58};
inline constexpr TopVarId<bool> ADD_TOPOLOGY{59};
inline constexpr TopVarId<bool> WRITE_WHOLE_PDB{60};
inline constexpr TopVarId<bool> WRITE_ALL_ATOMS{61};
inline constexpr TopVarId<bool> CURRENT_DIRECTORY{62};
inline constexpr TopVarId<bool> CHECK_EACH_RESTRAINT{63};
inline constexpr TopVarId<bool> DYNAMIC_PAIRS{64};
inline constexpr TopVarId<bool> DYNAMIC_TREVANIX{65};
inline constexpr TopVarId<bool> RANDOMIZE_TOP_SCORES{66};
inline constexpr TopVarId<bool> WRITE_SEARCH_TABLE{67};
inline constexpr TopVarId<bool> NORMALIZE_PROFILE{68};
// Number 69 is skipped in the logical list.
inline constexpr TopVarId<bool> SIGNED_RESIDUE_SPAN{70};
inline constexpr TopVarId<bool> COVALENT_CYS{71};
inline constexpr TopVarId<bool> READ_SEQUENCE_MATRIX{72};
inline constexpr TopVarId<bool> DYNAMIC_ONE_ATOM{73};
inline constexpr TopVarId<bool> CLASS_LIBRARY_ONLY{74};
inline constexpr TopVarId<bool> NO_TER{75};
inline constexpr TopVarId<bool> WRITE_MATRIX_FILE{76};
inline constexpr TopVarId<bool> EXCLUDED_PAIRS{77};
inline constexpr TopVarId<bool> USE_POSITION_WEIGHTS{78};
inline constexpr TopVarId<bool> DUMP_GAP_FACTORS{79};
inline constexpr TopVarId<bool> SEQUENCE_WEIGHTING{80};
// Number 81 is skipped in the logical list.
inline constexpr TopVarId<bool> TRIM_CHAIN_ENDS{82};
// Numbers 83 to 86 are skipped in the logical list.
inline constexpr TopVarId<bool> ORIENT_FIRST{87};
inline constexpr TopVarId<bool> CLEAN_SEQUENCES{88};
inline constexpr TopVarId<bool> CLOSE_ALIGNMENT_FILE{89};
inline constexpr TopVarId<bool> REOPEN_ALIGNMENT_FILE{90};
inline constexpr TopVarId<bool> SHELL_GAP_TEST{91};
// Numbers 92 and 93 are skipped in the logical list.
inline constexpr TopVarId<bool> CHECK_SCORE_STATISTICS{94};
inline constexpr TopVarId<bool> WRITE_PROFILE_SCORES{95};
inline constexpr TopVarId<bool> INSERT_PROFILE_COLUMNS{96};
// The highest logical number in this table.
inline constexpr TopVarId<bool> APPEND_FROM_PROFILE{97};
}  // namespace var

// Every variable above by its list (the TOP type code: 1 real, 2 integer,
// 3 string, 4 logical) and number: the commands read them without looking,
// so a vocabulary file must define each one.
struct VocabularyVariable {
  // Uses the same codes as the value `find_top_var` returns (`TOP_REAL` 1, `TOP_INT` 2, `TOP_STR`
  // 3, `TOP_LOG` 4), so an entry compares directly with a lookup of its name.
  int type;
  // The number within the list, the same as `TopVarId::n` of the constant with this name.
  int n;
  // Spelled exactly as the constant in `var`; each name fits within the 30 characters of
  // `TOP_NAME_LEN`, so `find_top_var` can match it.
  const char* name;
};
// The entries follow the `var` constants list by list (integers, reals, strings, logicals), each
// list in rising number. This is not the reals-first order `find_top_var` uses to settle a name
// shared by several lists.
inline constexpr VocabularyVariable vocabulary_variables[] = {
    {2, 1, "FILE_UNIT"},
    {2, 2, "ID1"},
    {2, 3, "ID2"},
    {2, 4, "NUMBER_TEXT_FORMAT"},
    {2, 5, "FILE_EXISTS"},
    {2, 6, "OUTPUT_CONTROL"},
    {2, 7, "STOP_ON_ERROR"},
    {2, 8, "ERROR_STATUS"},
    {2, 9, "FILE_LINE_COUNT"},
    {2, 31, "SCHEDULE_STEP"},
    {2, 33, "NLOGN_USE"},
    {2, 35, "RESIDUE_GROUP"},
    {2, 36, "MAX_ITERATIONS"},
    {2, 37, "RAND_SEED"},
    {2, 38, "VARIABILITY_MODE"},
    {2, 39, "HOT_FLANK_RESIDUES"},
    {2, 40, "ATOM_MODEL"},
    {2, 41, "SEGMENT_START_NUMBERS"},
    {2, 42, "N_SCHEDULE"},
    {2, 43, "DISTANCE_SD_MODEL"},
    {2, 44, "ACCESSIBILITY_COLUMN"},
    {2, 45, "RESIDUE_SPAN_RANGE"},
    {2, 46, "MAX_GAP_LENGTH"},
    {2, 47, "OPTIMIZATION_METHOD"},
    {2, 48, "LOOP_EXTENSIONS"},
    {2, 49, "ALIGNMENT_ENTRY_COUNT"},
    {2, 50, "PROGRESS_INTERVAL"},
    {2, 51, "TOP_CHAINS_LISTED"},
    {2, 52, "EQUILIBRATE"},
    {2, 53, "ALLOWED_GAPS"},
    {2, 54, "ALIGN_BLOCK"},
    {2, 55, "SELECTION_SET"},
    {2, 56, "MIN_SELECTED_ATOMS"},
    {2, 57, "RANDOMIZATIONS"},
    {2, 58, "OFF_DIAGONAL"},
    {2, 59, "DISTANCE_GROUP"},
    {2, 60, "OVERHANG"},
    {2, 61, "SPLINE_SELECTOR"},
    {2, 62, "SCHEDULE_SECTION"},
    {2, 63, "NONBONDED_SEL_ATOMS"},
    {2, 64, "SPLINE_MIN_POINTS"},
    {2, 65, "SHEET_PAIRING"},
    {2, 66, "PROFILE_WINDOW"},
    {2, 67, "RESTRAINT_SPAN_RANGE"},
    {2, 68, "N_SUBOPT"},
    {2, 70, "SEGMENT_LOOP_LENGTHS"},
    {2, 71, "SEGMENT_SHIFTS"},
    {2, 72, "SEGMENT_REPORT_STEP"},
    {2, 73, "BINORMAL_CONTEXT"},
    {2, 74, "SEGMENT_START_GROWTH"},
    {2, 75, "SEGMENT_END_GROWTH"},
    {2, 76, "EXPANSION_RANGES"},
    {2, 77, "REFERENCE_ENTRY_COUNT"},
    {2, 78, "RESIDUE_CAPACITY"},
    {2, 79, "REGION_SIZE"},
    {2, 80, "LOOP_LENGTH_RANGE"},
    {2, 81, "MIN_CHAIN_LENGTH"},
    {2, 82, "MIN_STANDARD_RESIDUES"},
    {2, 83, "NUMBER_OF_STEPS"},
    {2, 84, "MINMAX_DB_SEQ_LEN"},
    {2, 85, "N_PROF_ITERATIONS"},
    {2, 86, "PROFILE_SPARE_INTEGER"},
    {2, 87, "ENTRY_CAPACITY"},
    {2, 88, "ALIGNMENT_FILE_END"},
    {2, 89, "MIN_BASE_ENTRIES"},
    {2, 90, "ACCESSIBILITY_TYPE"},
    {2, 91, "IDENTITY_CUTOFF"},
    {2, 92, "LENGTH_DIFFERENCE_MAX"},
    {2, 93, "COVERAGE_BOUND"},
    {2, 94, "MAX_NONSTANDARD_COUNT"},
    {2, 95, "INVERTED_CENTRES"},
    {2, 96, "TEMPLATE_GAPS_JOINED"},
    {1, 1, "OPERANDS"},
    {1, 31, "UPDATE_DYNAMIC"},
    {1, 32, "MATRIX_OFFSET"},
    {1, 33, "SPHERE_STDV"},
    {1, 34, "VIOL_REPORT_CUT"},
    {1, 35, "DERIVATIVE_CUTOFFS"},
    {1, 36, "TRANSLATION"},
    {1, 42, "MIN_ATOM_SHIFT"},
    {1, 43, "RANDOM_DEVIATION"},
    {1, 44, "RMS_CUTOFFS"},
    {1, 45, "TEMPERATURE"},
    {1, 46, "MD_TIME_STEP"},
    {1, 47, "RADII_FACTOR"},
    {1, 48, "LENNARD_JONES_SWITCH"},
    {1, 49, "COULOMB_JONES_SWITCH"},
    {1, 50, "ROTATION_MATRIX"},
    {1, 51, "COMPONENT_CUTOFF"},
    {1, 52, "SYMMETRY_WEIGHT"},
    {1, 53, "MAX_TEMPLATE_DISTANCE"},
    {1, 54, "STRENGTH_CUTOFFS"},
    {1, 55, "RESTRAINT_NUMBERS"},
    {1, 56, "SPHERE_RADIUS"},
    {1, 57, "SLAB"},
    {1, 58, "HOT_NEIGHBOUR_RADIUS"},
    {1, 59, "CAP_ATOM_SHIFT"},
    {1, 60, "OBJECTIVE_VALUE"},
    {1, 61, "GAP_PENALTIES_3D"},
    {1, 62, "CONTACT_SHELL"},
    {1, 63, "SD_COEFFICIENTS"},
    {1, 65, "DIELECTRIC"},
    {1, 66, "ROTATION_ANGLE"},
    {1, 67, "ROTATION_AXIS"},
    {1, 68, "SPLINE_STEP"},
    {1, 69, "SPLINE_RANGE_WIDTH"},
    {1, 70, "GAP_PENALTIES_2D"},
    {1, 71, "GROUP_SCALE_FACTORS"},
    {1, 72, "CLUSTER_CUT"},
    {1, 73, "GAP_PENALTIES_1D"},
    {1, 74, "RANDOMIZE_THRESHOLD"},
    {1, 75, "VIOL_REPORT_CUT2"},
    {1, 76, "SIGNIF_CUTOFF"},
    {1, 77, "SEGMENT_SCORE_CUTOFF"},
    {1, 78, "FIX_OFFSETS"},
    {1, 79, "INTEGRATION_STEP"},
    {1, 80, "REGION_ACCESS_CUTOFF"},
    {1, 81, "PROBE_RADIUS"},
    {1, 82, "REFERENCE_DISTANCE"},
    {1, 83, "SUBOPT_OFFSET"},
    {1, 84, "PROFILE_SMOOTHING"},
    {1, 85, "NEIGHBOUR_CUTOFF"},
    {1, 86, "RESOLUTION_LIMIT"},
    {1, 91, "GRID_UNIT"},
    {1, 92, "PROFILE_SPARE_REAL"},
    {1, 93, "SHORT_RANGE_CUTOFF"},
    {1, 94, "LONG_RANGE_CUTOFF"},
    {1, 95, "SD_GAP_COEFFICIENTS"},
    {1, 96, "EVALUE_CUTOFF"},
    {1, 97, "MIN_CAVITY_VOLUME"},
    {1, 98, "CLUSTER_DISTANCE"},
    {1, 99, "PSEUDO_COUNT_SCALE"},
    {3, 1, "OUTPUT_WORDS"},
    {3, 2, "DECLARED_NAMES"},
    {3, 3, "ROUTINE_NAME"},
    {3, 4, "FILE_NAME_ROOT"},
    {3, 5, "INPUT_DIRECTORIES"},
    {3, 6, "FILE_IDENTIFIER"},
    {3, 7, "OPERATION"},
    {3, 8, "RESULT_VARIABLE"},
    {3, 9, "TEXT_PARTS"},
    {3, 10, "USER_FILE_NAME"},
    {3, 11, "INCLUDE_FILE"},
    {3, 12, "FILE_NAME"},
    {3, 13, "INPUT_LINE"},
    {3, 14, "THEN_STATEMENT"},
    {3, 15, "ELSE_STATEMENT"},
    {3, 16, "SHELL_COMMAND"},
    {3, 17, "FILE_EXTENSION"},
    {3, 18, "OUTPUT_DIRECTORY"},
    {3, 19, "FILE_ACCESS"},
    {3, 20, "FILE_STATUS"},
    {3, 31, "BUILD_METHOD"},
    {3, 32, "DIHEDRAL_TYPES"},
    {3, 33, "RES_TYPES"},
    {3, 34, "ATOM_TYPES"},
    {3, 35, "VARIABILITY_FILE"},
    {3, 36, "ALIGN_CODES"},
    {3, 37, "ATOM_FILES"},
    {3, 38, "OUTPUT"},
    {3, 39, "DIHEDRAL_CHANGE"},
    {3, 40, "FIT_ATOMS"},
    {3, 41, "MODEL_FORMAT"},
    {3, 42, "MODEL_ENTRY_CODE"},
    {3, 43, "RESTRAINT_TYPE"},
    {3, 44, "ALIGNMENT_FORMAT"},
    {3, 46, "ALIGNMENT_ANNOTATIONS"},
    {3, 47, "RESIDUE_TYPE_NAME"},
    {3, 48, "MATRIX_FILE"},
    {3, 49, "TEMPLATE_WEIGHTING"},
    {3, 50, "DISTANCE_ATOMS"},
    {3, 51, "REFERENCE_ATOM"},
    {3, 53, "RESTRAINT_ATOMS"},
    {3, 54, "CENTRAL_ATOM"},
    {3, 55, "SELECTION_MODE"},
    {3, 56, "SELECTION_SEARCH"},
    {3, 57, "SELECTION_STATUS"},
    {3, 58, "SELECTION_SEGMENT"},
    {3, 59, "SELECTION_SCOPE"},
    {3, 60, "REFERENCE_CODES"},
    {3, 61, "MD_RETURNED_MODEL"},
    {3, 62, "ATOM_CLASS_FILE"},
    {3, 63, "RR_FILE"},
    {3, 64, "SEQ_DATABASE_FILE"},
    {3, 65, "MODEL_RANGE"},
    {3, 66, "SECOND_MODEL_RANGE"},
    {3, 67, "ATOM_FILES_DIRECTORY"},
    {3, 68, "SEARCH_OPTIONS"},
    {3, 69, "RESTRAINT_FORMAT"},
    {3, 70, "CHAINS_LIST"},
    {3, 71, "SEGMENT_CHAIN_IDS"},
    {3, 72, "RESIDUE_LIST"},
    {3, 73, "BLOCK_ALIGNMENT_MODE"},
    {3, 74, "CLUSTER_METRIC"},
    {3, 75, "SEQUENCE_GROUP_FILE"},
    {3, 76, "RESIDUE_TYPE_FILE"},
    {3, 77, "SWAP_RESIDUE_TYPES"},
    {3, 78, "REFERENCE_ATOM_FILES"},
    {3, 79, "MATRIX_INPUT_FILE"},
    {3, 80, "MATRIX_OUTPUT_FILE"},
    {3, 81, "POSITION_WEIGHTS_FILE"},
    {3, 82, "GAP_FACTOR_DUMP_FILE"},
    {3, 83, "ACCEPTED_ENTRY_TYPES"},
    {3, 84, "SEQ_DATABASE_FORMAT"},
    {3, 85, "PROFILE_FORMAT"},
    {3, 87, "TRIM_ENTRIES"},
    {3, 88, "BASE_ENTRIES"},
    {3, 92, "FIT_FILE_SUFFIXES"},
    {3, 95, "SCORE_FILE_KIND"},
    {3, 96, "SEQUENCE_GROUPS_FILE"},
    {3, 97, "REPRESENTATIVES_FILE"},
    {3, 98, "PROFILE_SCORES_FILE"},
    {4, 15, "RESERVED_SWITCH"},
    {4, 31, "FIT"},
    {4, 32, "REFINE_EQUIVALENCES"},
    {4, 35, "DYNAMIC_SPHERE"},
    {4, 36, "DYNAMIC_LENNARD"},
    {4, 37, "DYNAMIC_COULOMB"},
    {4, 38, "WRITE_FIT"},
    {4, 39, "WRITE_PLOT_DATA"},
    {4, 40, "ADD_RESTRAINTS"},
    {4, 41, "ADD_SEGMENTS"},
    {4, 42, "DROP_GAP_COLUMNS"},
    {4, 44, "LOCAL_ALIGNMENT"},
    {4, 45, "WATER_IO"},
    {4, 46, "HETATM_IO"},
    {4, 47, "HYDROGEN_IO"},
    {4, 48, "BUILD_ALL_ATOMS"},
    {4, 49, "ADD_TO_ALIGNMENT"},
    {4, 50, "USE_SIMILARITY"},
    {4, 51, "DEFAULT_PATCHES"},
    {4, 52, "INTERSEGMENT_PAIRS"},
    {4, 53, "MULTIPLE_STARTS"},
    {4, 54, "PAIRWISE_CONSERVATION"},
    {4, 55, "INITIALIZE_VELOCITIES"},
    {4, 56, "SYMMETRY_APPEND"},
    {4, 57, "SPLINE_NEW_RESTRAINTS"},
    {4, 58, "ADD_PARAMETERS"},
    {4, 59, "ADD_TOPOLOGY"},
    {4, 60, "WRITE_WHOLE_PDB"},
    {4, 61, "WRITE_ALL_ATOMS"},
    {4, 62, "CURRENT_DIRECTORY"},
    {4, 63, "CHECK_EACH_RESTRAINT"},
    {4, 64, "DYNAMIC_PAIRS"},
    {4, 65, "DYNAMIC_TREVANIX"},
    {4, 66, "RANDOMIZE_TOP_SCORES"},
    {4, 67, "WRITE_SEARCH_TABLE"},
    {4, 68, "NORMALIZE_PROFILE"},
    {4, 70, "SIGNED_RESIDUE_SPAN"},
    {4, 71, "COVALENT_CYS"},
    {4, 72, "READ_SEQUENCE_MATRIX"},
    {4, 73, "DYNAMIC_ONE_ATOM"},
    {4, 74, "CLASS_LIBRARY_ONLY"},
    {4, 75, "NO_TER"},
    {4, 76, "WRITE_MATRIX_FILE"},
    {4, 77, "EXCLUDED_PAIRS"},
    {4, 78, "USE_POSITION_WEIGHTS"},
    {4, 79, "DUMP_GAP_FACTORS"},
    {4, 80, "SEQUENCE_WEIGHTING"},
    {4, 82, "TRIM_CHAIN_ENDS"},
    {4, 87, "ORIENT_FIRST"},
    {4, 88, "CLEAN_SEQUENCES"},
    {4, 89, "CLOSE_ALIGNMENT_FILE"},
    {4, 90, "REOPEN_ALIGNMENT_FILE"},
    {4, 91, "SHELL_GAP_TEST"},
    {4, 94, "CHECK_SCORE_STATISTICS"},
    {4, 95, "WRITE_PROFILE_SCORES"},
    {4, 96, "INSERT_PROFILE_COLUMNS"},
    {4, 97, "APPEND_FROM_PROFILE"},
};

}  // namespace trv
