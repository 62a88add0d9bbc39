"""What the benchmark scripts share: where the checkout and its bench build are, building
targets there, and the words their generated file names are made of."""
import os
import subprocess

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.join(ROOT, "build", "bench")

# Words of the kind file names are made of. A script that needs fewer takes the first
# ones (WORDS[:n]), so that the names it generates stay the same from run to run.
WORDS = ("report invoice budget notes draft final summary meeting project photo holiday scan letter "
         "contract resume thesis chapter backup export archive data config readme index main utils "
         "client server module test build release patch update design logo banner icon sketch track "
         "album live demo mix session episode season clip trailer family trip beach garden").split()
# Words in other scripts, for names that are not plain ASCII; taken the same way.
UNICODE = ["Café", "Übersicht", "naïve", "résumé", "日本語", "Привет", "Ελληνικά", "مرحبا", "Smörgåsbord"]


def build_targets(targets, quiet=False):
    """Configures the bench preset and builds `targets` in it; `quiet` hides what cmake prints."""
    out = subprocess.DEVNULL if quiet else None
    subprocess.run(["cmake", "--preset", "bench"], cwd=ROOT, check=True, stdout=out)
    subprocess.run(["cmake", "--build", "--preset", "bench", "--target"] + list(targets), cwd=ROOT, check=True,
                   stdout=out)
