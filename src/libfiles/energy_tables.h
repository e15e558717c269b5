// Library tooling that no command or start-up step uses: the pseudo-atom name
// list reader, the reader of two per-atom-type energy parameters from a
// parameter table, and two builders of atom-type pair tables.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace trv {

// First line the count n (free form), then n lines of one "(a4)" name each.
// names[k - 1] receives name k; `count` the number stored.  223 "MPSDALIB"
// under "rdpsdlib" when n exceeds names.size().
void rdpsdlib(int unit, std::string_view file_name, std::span<std::string> names, int& count);

// Reads two reals per atom type: the title line is skipped; the type count n
// (free form; above `mattyp` the text "rdlnrd__E> increase mattyp" goes to
// `msg_unit` and the run ends); 2n lines skipped; four section counts (free
// form) and as many lines as their sum skipped; then per type a line
// "(10x,f7.2,f9.1)" (first value, second value) and one skipped line.
// first[t - 1], second[t - 1] receive the values of type t; `count` = n.
void rdlnrd(int msg_unit, int unit, std::string_view file_name, int mattyp, std::span<float> second,
            std::span<float> first, int& count);

// Dispersion and repulsion tables (element (i, j) at (i - 1) + ld * (j - 1))
// from the radius, polarisability and electron number of each type.  Nothing
// is done for a factor not above 1e-6 or fewer than one type.
void mix_pair_parameters(float factor, std::span<const float> radii, std::span<const float> polar,
                         std::span<const float> electrons, std::span<float> repulsion, std::span<float> dispersion,
                         int ntypes, int ld);
// first(i, j) = kcal_to_kj(u(i) u(j)) / factor, second(i, j) likewise from v.
void mix_pair_products(float factor, std::span<const float> u, std::span<const float> v, int ntypes,
                       std::span<float> first, std::span<float> second, int ld);

}  // namespace trv
