# Nautilus extension: "Extract Here with Movrel" on ZIP archives (loaded by
# python3-nautilus from share/nautilus-python/extensions).
import subprocess

from gi.repository import GObject, Nautilus

ZIP_TYPES = ("application/zip", "application/x-zip-compressed")


class MovrelExtractHere(GObject.GObject, Nautilus.MenuProvider):
    def _extract(self, _menu, files):
        paths = [f.get_location().get_path() for f in files]
        subprocess.Popen(["movrel", "--extract-here", *paths])

    def get_file_items(self, *args):
        files = args[-1]
        if not files or not all(f.get_mime_type() in ZIP_TYPES and f.get_location().get_path() for f in files):
            return []
        item = Nautilus.MenuItem(name="Movrel::ExtractHere", label="Extract Here with Movrel")
        item.connect("activate", self._extract, files)
        return [item]
