// The data-set and locus loops of a run.
#include <cstdint>

#include "common/fatal.hpp"
#include "driver/progress.hpp"
#include "driver/run.hpp"
#include "genealogy/genealogy.hpp"
#include "output/dg2002.hpp"
#include "output/genepop.hpp"
#include "output/migrate.hpp"
#include "statistics/identity.hpp"
#include "statistics/statistics_files.hpp"

namespace gridelle {

void Run::create_run_tables() {
  const Settings& s = settings;
  allocate_run_statistics(con, stat, s);
  lat.allocate(con, s);
  if (s.effective_disp) emp.start_run(con, counters.grande_dim, s.dim_reseau1, s.dim_reseau2);
  ini_moy_glob(stat, s, counters.mrca_moy_glob);
  noeud.allocate(con, counters.n_genes, s.n_locus);
  reserve_genealogy_tables(s, disp);
  disp.record_builds = s.Html_Report;
  // The lineage tables keep their size from one locus attempt to the next,
  // so they are created once; sample placement resets what a locus reads.
  lin.allocate(con, counters.n_genes);
}

void Run::run_data_sets() {
  Settings& s = settings;
  GenealogyContext ctx{s,    counters, dataset, noeud, lin, lat, disp, gen, emp, alea, con,
                       simulpars};
  ctx.options = genealogy_options;
  const int n_locus = s.n_locus;
  const int n_genes = counters.n_genes;
  Progress progress(con);
  const long long total_loci = static_cast<long long>(s.repet) * n_locus;
  for (counters.rep = 1; counters.rep <= s.repet; ++counters.rep) {
    const int rep = counters.rep;
    con.gotoxy(8, 13);
    con.printf("%d   ", rep);
    con.flush();
    s.Kmin = counters.Kmin_settings;
    s.Kmax = counters.Kmax_settings;

    // Data-set tables.
    if (s.effective_disp) emp.start_data_set(con, counters.grande_dim, s.dim_reseau1, s.dim_reseau2);
    allocate(con, dataset.nbre_allele, n_locus + 2, alloc_msg::ivector);
    allocate(con, dataset.allele_max, n_locus + 2, alloc_msg::ivector);
    allocate(con, dataset.allele_min, n_locus + 2, alloc_msg::ivector);
    allocate(con, dataset.mrca, n_locus + 2, alloc_msg::ivector);
    allocate(con, dataset.coord_individus, 2 * static_cast<std::ptrdiff_t>(n_genes) + 2,
             alloc_msg::istructure);
    allocate_dataset_statistics(con, stat, s);
    ini_struct_noeud(noeud, n_genes, n_locus);
    ini_moy(stat, s, dataset, ms.nbre_allele_moy);
    if (!counters.simulparsWrittenBool) write_model_summary(simulpars);

    counters.locus = 1;
    while (counters.locus <= n_locus) {
      const int locus = counters.locus;
      if (n_locus < 100) {
        con.gotoxy(25, 13);
        con.printf("%d   ", locus);
        con.flush();
      }
      const int generation = simulate_genealogy(ctx);
      ms.mu = locus_rate(s, alea);
      mutation_pass(con, s, counters, dataset, noeud, lin.nbre_noeud_existant, alea, ms);
      if (ms.nbre_allele_loc < s.min_allele) {
        ini_struct_noeud2(noeud, n_genes, locus);
        continue;
      }
      dataset.mrca[static_cast<std::size_t>(locus)] = generation;
      dataset.mrca_moy += static_cast<double>(static_cast<std::uint32_t>(generation) /
                                              static_cast<std::uint32_t>(n_locus));
      if (s.calculoui && s.diploidebool) calcul_coa_individuel(con, stat, s, counters, noeud);
      if (dataset.mrca[static_cast<std::size_t>(locus)] > dataset.mrca_max)
        dataset.mrca_max = dataset.mrca[static_cast<std::size_t>(locus)];
      ++counters.locus;
      progress.update(static_cast<long long>(rep - 1) * n_locus + locus, total_loci);
    }

    if (s.model_mut == '2') iam_data_set_bounds(s, counters, noeud);
    if (s.effective_disp) {
      calcul_stat_disp(emp);
      ecriture_disp(emp, s.fichier_genepop, rep, con);
    }

    dataset_statistics(con, stat, s, counters, noeud, dataset, counters.mrca_moy_glob,
                       ms.nbre_allele_moy);
    if (s.Html_Report) collect_html_data_set(html, s, counters, stat, dataset);

    if (s.genepopoui) ecriture_fichier(con, s, counters, dataset, noeud);
    if (s.migrate_oui) ecriture_fichier_migrate(con, s, counters, dataset, noeud);
    if (s.DG2002) {
      if (s.model_mut == '2' || s.model_mut == '3')
        ecriture_fichiers_DG2002KAM(con, s, counters, dataset, noeud);
      else
        ecriture_fichiers_DG2002SMM(con, s, counters, dataset, noeud);
    }
    if (s.effective_disp) emp.end_data_set();
  }
}

void Run::end_run_files() {
  const Settings& s = settings;
  if (s.effective_disp) {
    calcul_stat_disp_moy(emp);
    ecriture_disp_moy(emp, con);
  }
  run_end_statistics(con, stat, s);
}

}  // namespace gridelle
