import os, sys
base = """Data_File_Name={name}
Run_Number={repet}
Random_Seeds={seed}
Locus_Number={loci}
Min_Allele_Number={minal}
Max_Allele_Number={maxal}
Mutation_Rate={mu}
Variable_Mutation_Rate={varmu}
Mutation_Model={model}
Allelic_Lower_Bound={kmin}
Allelic_Upper_Bound={kmax}
Ploidy={ploidy}
genepop=true
Lattice_Boundaries={edge}
Max_Lattice_SizeX={maxx}
Max_Lattice_SizeY={maxy}
Sample_SizeX={sx}
Sample_SizeY={sy}
Min_Sample_CoordinateX={xmin}
Min_Sample_CoordinateY={ymin}
Ind_Per_Pop_Sampled={dsamp}
Void_Sample_Node={vsamp}
"""
phase = """Ind_Per_Pop{p}={dens}
Lattice_SizeX{p}={lx}
Lattice_SizeY{p}={ly}
Void_Nodes{p}={vide}
Dispersal_Distribution{p}={code}
Total_Emigration_Rate{p}={mig}
Geometric_Shape{p}={geo}
Pareto_Shape{p}={par}
disp_max{p}={dmax}
"""
def write(case, extra_general, phases, gns, tail=""):
    d = dict(name="g", repet=2, seed=1, loci=4, minal=1, maxal=100, mu=0.0005, varmu="false", model="SMM",
             kmin=1, kmax=100, ploidy="Diploid", edge="Circular", maxx=8, maxy=8, sx=2, sy=2, xmin=2, ymin=2,
             dsamp=3, vsamp=3)
    d.update(extra_general.get("fmt", {}))
    text = "% Golden run " + case + "\n" + base.format(**d)
    for line in extra_general.get("lines", []):
        text += line + "\n"
    for p in range(4):
        ph = dict(p=p, dens=5, lx=d["maxx"], ly=d["maxy"], vide=1, code="b", mig=0.4, geo=0.5, par=2.0, dmax=5)
        ph.update(phases.get(p, {}))
        text += phase.format(**ph)
        if p < 3:
            text += "Gn%d=%s\n" % (p + 1, gns[p])
    text += tail + "EndOfSettings\n"
    os.makedirs(case, exist_ok=True)
    open(os.path.join(case, "GridelleSettings.txt"), "w").write(text)

N = "2147483647"
# 2D torus, SMM, every statistic, Migrate files
write("torus_smm_statistics", {"fmt": dict(name="torus", repet=3, seed=20261221, loci=5, maxx=8, maxy=8, sx=3, sy=3, xmin=2, ymin=2, vsamp=2, dsamp=2),
      "lines": ["Generic_Computations=true", "Hexp_Nei=true", "Allelic_Variance=true", "Iterative_Statistics=true",
                "Iterative_Identity_Probability=true", "Prob_Id_Matrix=true", "Migrate=true", ".txt_extension=true"]},
      {0: dict(code="b", mig=0.6)}, [N, N, N])
# 1D absorbing chain, IAM, rejected loci, realised dispersal, Pareto code
write("chain_iam_absorbing", {"fmt": dict(name="chain", repet=2, seed=7, loci=6, minal=3, mu=0.0002, model="IAM", edge="Absorbing",
                                          maxx=30, maxy=1, sx=5, sy=1, xmin=3, ymin=1, vsamp=6, dsamp=2),
      "lines": ["Effective_Dispersal=true", "Migrate=true", "Migrate_Letter=true"]},
      {0: dict(code="P", mig=0.5, par=2.5, dmax=6, ly=1), 1: dict(ly=1), 2: dict(ly=1), 3: dict(ly=1)}, [N, N, N])
# reflecting KAM, geometric kernel without m0
write("reflecting_kam_geometric", {"fmt": dict(name="refl", repet=2, seed=99, loci=4, model="KAM", kmin=1, kmax=10, edge="Reflecting",
                                               maxx=6, maxy=6, sx=2, sy=2, xmin=1, ymin=1, vsamp=3, dsamp=3, mu=0.001),
      "lines": ["2D_Dispersal=1DProductWithoutm0", "Migrate=true", "Migrate_Letter=true"]},
      {0: dict(code="g", mig=0.5, geo=0.6, dmax=5)}, [N, N, N])
# GSM with variable rate and void nodes
write("gsm_void_variable", {"fmt": dict(name="void", repet=2, seed=31415, loci=5, model="GSM", kmin=1, kmax=60, varmu="true", mu=0.001,
                                        maxx=12, maxy=12, sx=2, sy=2, xmin=2, ymin=2, vsamp=4, dsamp=2),
      "lines": ["Geometric_Variance_In_GSM=0.36", "Generic_Computations=true", "Allelic_Variance=true"]},
      {0: dict(code="5", vide=2, dens=4)}, [N, N, N])
# TPM with a phase change to a larger lattice and continuous change of size
write("tpm_phases_growth", {"fmt": dict(name="tpm", repet=2, seed=2718, loci=4, model="TPM", kmin=1, kmax=80, mu=0.001,
                                        maxx=12, maxy=12, sx=2, sy=2, xmin=1, ymin=1, vsamp=3, dsamp=2),
      "lines": ["SMM_Probability_In_TPM=0.8", "Geometric_Variance_In_TPM=0.36", "ContinuousDemeSizeVariation0=Linear",
                "Constant_Dispersal=false", "Random_Translation=true"]},
      {0: dict(code="a", lx=6, ly=6, dens=4), 1: dict(code="b", mig=0.3, lx=12, ly=12, dens=8), 2: dict(lx=12, ly=12), 3: dict(lx=12, ly=12)},
      ["40", N, N])
# DG2002 single-locus files, SMM with all states, haploid
write("dg2002_haploid", {"fmt": dict(name="dg", repet=3, seed=5, loci=1, ploidy="Haploid", maxx=6, maxy=6, sx=2, sy=2, xmin=1, ymin=1, vsamp=3, dsamp=4,
                                     kmin=1, kmax=40, mu=0.002),
      "lines": ["Brevane=true", "Brevane_AllStates=true", "Generic_Computations=true"]},
      {0: dict(code="1")}, [N, N, N])
# specific sample design with a density matrix, a zone phase is not allowed with it
write("specific_design_density", {"fmt": dict(name="spec", repet=2, seed=424242, loci=3, maxx=5, maxy=4, sx=1, sy=1, xmin=1, ymin=1, vsamp=1, dsamp=2),
      "lines": ["Specific_Sample_Design=true", "SpecificSampleDesign_SampleSize=3", "Sample_Coordinates_X=1,3,5",
                "Sample_Coordinates_Y=1 2 4", "Specific_Density_Design=true", "Effective_Dispersal=true"]},
      {0: dict(code="b", mig=0.5, lx=5, ly=4), 1: dict(lx=5, ly=4), 2: dict(lx=5, ly=4), 3: dict(lx=5, ly=4)}, [N, N, N])
write("zone_haploid_x_plus_y", {"fmt": dict(name="zone", repet=2, seed=123, loci=4, ploidy="Haploid", maxx=9, maxy=9, sx=3, sy=3, xmin=3, ymin=3, vsamp=3, dsamp=3),
      "lines": ["2D_Dispersal=X+YdistProb", "Min_Zone_CoordinateX=1", "Max_Zone_CoordinateX=4", "Min_Zone_CoordinateY=1", "Max_Zone_CoordinateY=9",
                "Zone0=true", "Void_Nodes_Zone0=1", "Ind_Per_Pop_Zone0=2", "Generic_Computations=true", "Iterative_Statistics=true"]},
      {0: dict(code="P", mig=0.5, par=2.2, dmax=4)}, [N, N, N])

# ---- Dispersal report: one run-summary block of each kind ----
# built-in Pareto kernel with its fixed range (49) on a small torus
write("report_pareto_builtin_torus", {"fmt": dict(name="par7", repet=1, seed=4711, loci=3, maxx=8, maxy=8, sx=2, sy=2, xmin=2, ymin=2, vsamp=3, dsamp=2)},
      {0: dict(code="7", dens=4)}, [N, N, N])
# geometric kernel, "Simple1DProduct", on a circular chain (1D block)
write("report_geometric_1d", {"fmt": dict(name="geo1", repet=1, seed=808, loci=3, maxx=20, maxy=1, sx=4, sy=1, xmin=3, ymin=1, vsamp=4, dsamp=2)},
      {p: dict(code="g", mig=0.4, geo=0.5, dmax=6, ly=1, dens=4) for p in range(4)}, [N, N, N])
# geometric kernel, "Simple1DProduct", on an absorbing plane (2D block)
write("report_geometric_2d_absorbing", {"fmt": dict(name="geo2", repet=1, seed=909, loci=3, edge="Absorbing", maxx=7, maxy=7, sx=2, sy=2, xmin=2, ymin=2, vsamp=3, dsamp=2)},
      {0: dict(code="g", mig=0.5, geo=0.4, dmax=4, dens=4)}, [N, N, N])
# geometric kernel without the null move on a chain: edge correction in 1D
write("report_geometric_without_m0_1d", {"fmt": dict(name="geo0", repet=1, seed=1001, loci=3, maxx=12, maxy=1, sx=3, sy=1, xmin=2, ymin=1, vsamp=4, dsamp=2),
      "lines": ["2D_Dispersal=1DProductWithoutm0"]},
      {p: dict(code="g", mig=0.45, geo=0.55, dmax=5, ly=1, dens=4) for p in range(4)}, [N, N, N])
# geometric kernel normalised over the lattice, absorbing plane
write("report_lattice_geometric_f", {"fmt": dict(name="geof", repet=1, seed=1234, loci=3, edge="Absorbing", maxx=6, maxy=6, sx=2, sy=2, xmin=2, ymin=2, vsamp=3, dsamp=2)},
      {0: dict(code="f", mig=0.5, geo=0.6, dmax=4, dens=4)}, [N, N, N])
# Sichel mixture (omega >= 0) on a torus of odd width: the transform grid is
# the lattice period and every frequency is paired
write("report_sichel_torus", {"fmt": dict(name="sich", repet=1, seed=2024, loci=3, maxx=9, maxy=9, sx=2, sy=2, xmin=2, ymin=2, vsamp=3, dsamp=2),
      "lines": ["Sichel_Gamma0=-1.5", "Sichel_Xi0=2", "Sichel_Omega0=0.8"]},
      {0: dict(code="S", dmax=4, dens=4)}, [N, N, N])
# Sichel mixture on an absorbing plane: grid of 100 times the range
write("report_sichel_absorbing", {"fmt": dict(name="sicha", repet=1, seed=77, loci=3, edge="Absorbing", maxx=8, maxy=8, sx=2, sy=2, xmin=2, ymin=2, vsamp=3, dsamp=2),
      "lines": ["Sichel_Gamma0=-2", "Sichel_Xi0=1.5", "Sichel_Omega0=2.5"]},
      {0: dict(code="S", dmax=5, dens=4)}, [N, N, N])
# inverse-gamma mixture (omega < 0) on a torus of even width with the lattice
# range (dx_max = lattice width, so the largest move wraps onto the origin)
write("report_inverse_gamma_torus", {"fmt": dict(name="invg", repet=1, seed=555, loci=3, maxx=8, maxy=8, sx=2, sy=2, xmin=2, ymin=2, vsamp=3, dsamp=2),
      "lines": ["Total_Range_Dispersal=false", "Sichel_Gamma0=-2.5", "Sichel_Xi0=3", "Sichel_Omega0=-1"]},
      {0: dict(code="S", dens=4)}, [N, N, N])
# inverse-gamma mixture on an absorbing chain
write("report_inverse_gamma_absorbing", {"fmt": dict(name="invga", repet=1, seed=31, loci=3, edge="Absorbing", maxx=15, maxy=1, sx=3, sy=1, xmin=3, ymin=1, vsamp=4, dsamp=2),
      "lines": ["Sichel_Gamma0=-1.8", "Sichel_Xi0=2.5", "Sichel_Omega0=-1"]},
      {p: dict(code="S", dmax=6, ly=1, dens=4) for p in range(4)}, [N, N, N])
