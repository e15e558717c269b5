// The command actions: one routine per command (codes 31 to 122), named after
// the command (READ_MODEL: `read_model_action`), called by `cmdexec` without
// arguments after the statement's keyword pairs are stored and the pre-step
// has run.  Each takes its parameters from the TOP variables (`var::NAME`),
// tests the command-used marks it needs and calls its command routine.
//
// Adding an action: declare it here, write it in the command's own source
// file under src/commands/ and put it beside its command in the table of
// command_table.cpp (see CONTRIBUTING.md).  The RESERVED_ codes stay empty
// (actions.cpp).
#pragma once

namespace trv {

void read_restraints_action();
void read_schedule_action();
void write_restraints_action();
void read_model_action();
void superpose_models_action();
void compare_structures_action();
void write_model_action();
void write_second_model_action();
void optimize_action();
void evaluate_energy_action();
void read_second_model_action();
void select_atoms_action();
void rotate_dihedrals_action();
void read_alignment_action();
void delete_alignment_action();
void open_auxiliary_file_action();
void apply_patch_action();
void transfer_residue_numbers_action();
void make_schedule_action();
void write_schedule_action();
void identity_table_action();
void reserved_52_action();
void build_coordinates_action();
void generate_topology_action();
void make_restraints_action();
void read_topology_action();
void read_parameters_action();
void write_topology_library_action();
void reduce_topology_action();
void transform_coordinates_action();
void write_alignment_action();
void reorder_atoms_action();
void select_restraints_action();
void keep_selected_restraints_action();
void delete_restraint_action();
void add_restraint_action();
void transfer_coordinates_action();
void randomize_coordinates_action();
void check_derivatives_action();
void reserved_70_action();
void select_hot_atoms_action();
void reindex_restraints_action();
void align_sequences_action();
void search_sequences_action();
void align_structures_action();
void orient_model_action();
void describe_alignment_action();
void compare_sequences_action();
void align_many_structures_action();
void align_many_sequences_action();
void sequence_to_alignment_action();
void reserved_82_action();
void mutate_residues_action();
void patch_model_disulfides_action();
void analyse_structure_action();
void principal_coordinates_action();
void read_second_alignment_action();
void compare_alignments_action();
void consensus_alignment_action();
void reserved_90_action();
void spline_restraints_action();
void rename_segments_action();
void define_symmetry_action();
void patch_template_disulfides_action();
void check_alignment_action();
void align_sequence_structure_action();
void color_model_by_alignment_action();
void standardize_atom_names_action();
void dendrogram_action();
void expand_alignment_action();
void clear_coordinates_action();
void read_atom_classes_action();
void match_segments_action();
void read_residue_types_action();
void write_residue_cross_ref_action();
void make_random_region_action();
void write_chain_files_action();
void reserved_108_action();
void profile_search_action();
void read_sequence_database_action();
void write_sequence_database_action();
void reserved_112_action();
void read_profile_action();
void write_profile_action();
void alignment_to_profile_action();
void profile_to_alignment_action();
void protein_volume_action();
void find_cavities_action();
void trim_overhangs_action();
void cluster_sequences_action();
void delete_file_action();
void reserved_122_action();

}  // namespace trv
