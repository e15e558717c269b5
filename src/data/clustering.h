// Weighted pair-group clustering of a distance matrix and the clusters below
// a cut level.  One implementation serves every caller: the template
// clustering of the coordinate transfer, the dendrogram command and the
// progressive strategies; the order of the merges and the tie rule are part
// of the interface.
//
// Layout (1-based in meaning, 0-based storage from the first element):
//  - d: n columns of leading dimension ld; d(j, i) = d[(j-1) + ld (i-1)] is
//    the distance from item j to item i.
//  - ipair2: 2 x (n-1); merge c has survivor ipair2[2(c-1)] and absorbed
//    cluster ipair2[2(c-1)+1] (a cluster is named by its smallest item, the
//    survivor is the smaller of the two); xlev[c-1] its level.
//  - imemb: n x n of leading dimension n; members of cluster f are
//    imemb[(k-1) + n (f-1)], k = 1..nmemb[f-1].
#pragma once

namespace trv {

// Two nearest distances a and b tie when |a - b| <= max(1e-4, 1e-6 max(|a|, |b|)):
// absolute for small distances, relative (a few single-precision steps) for
// large ones, whose averages in two orders differ by more than 1e-4.
constexpr float CLUSTER_TIE_TOLERANCE = 1e-4f;
constexpr float CLUSTER_TIE_RELATIVE = 1e-6f;
constexpr float CLUSTER_NO_NEIGHBOUR = 1e35f;

// True when the two nearest distances tie (the rule above).
bool cluster_distances_tie(float a, float b);

// Agglomerates n items, level by level merging clusters that are mutual
// nearest neighbours (the nearest distances of the two tie; a later
// candidate replaces a kept one only when strictly nearer); the distance from
// a merged cluster is the mean of the two old ones.  `d` is overwritten with
// the working averages.  `xsim[i-1]` receives item i's nearest distance in
// the last pass it was active in (1e35 when none).  Returns the number of
// merges made: n - 1, or fewer after message 695 when a pass merges nothing
// (distances of 1e35 and more, or not numbers), so that it never loops.
int pair_group_cluster(float* d, int ld, int n, int* ipair2, float* xlev, float* xsim);

// Applies the first `nmerge` merges whose level lies strictly below `cut`, in
// list order, and lists the clusters (members ascending) from the largest to
// the smallest by repeated selection of the first largest.  nmemb has n
// elements, imemb n x n.
void cluster_members(int n, float cut, int& nclus, int* nmemb, int* imemb, const float* xlev, const int* ipair2,
                     int nmerge);
inline void cluster_members(int n, float cut, int& nclus, int* nmemb, int* imemb, const float* xlev,
                            const int* ipair2) {
  cluster_members(n, cut, nclus, nmemb, imemb, xlev, ipair2, n - 1);
}

}  // namespace trv
