"""A screen reader's walk through every screen and dialog of Tavro, over AT-SPI.

On each screen every interactive element must have a name and the action its role promises
(Press, Toggle, Increase); the walk then presses through AT-SPI what a learner would press and
checks what happens: a card opens the reader, Play turns into Pause with sound in the null sink,
a sentence is read and its words become reachable, a word opens the sheet, Save saves it, the
tabs change the screen, and every dialog opens and closes.

usage: dbus-run-session -- python3 screen_reader_walk.py PATH_TO_TAVRO
Exits 1 with one line per unusable element and the step that failed.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402
from atspi_session import (Element, TavroSession, WalkFailure, describe,  # noqa: E402
                           problems, wait_until)

SAMPLE_TITLE = "Die Verwandlung"
# A spread of the reader shows a few hundred words; a screen reader should meet sentences.
MOST_READER_ELEMENTS = 80


class Walk:
    def __init__(self, session):
        self.session = session
        self.unusable = []

    def survey(self, screen, over=None):
        """Prints the screen's interactive elements and notes those a screen reader cannot use.
        A dialog or menu is surveyed `over` the screen behind it: only what it adds is listed."""
        elements = self.session.elements()
        behind = {(e.role, e.name) for e in over or []}
        added = [e for e in elements if (e.role, e.name) not in behind]
        print("== %s: %s ==" % (screen, self.session.window_title()))
        print(describe(added))
        for reason, element in problems(added):
            self.unusable.append("%-12s %-18s %s" % (screen, reason, element))
        return elements

    def press(self, name, role=None):
        self.session.find(name, role).do("Press")

    def expect_title(self, title):
        try:
            wait_until("the window title %r" % title, lambda: self.session.window_title() == title)
        except WalkFailure:
            self.unusable.append("%-12s %-18s %r, not %r" % ("Window", "wrong title",
                                                          self.session.window_title(), title))

    # The steps, in the order a learner meets the screens.

    def library(self):
        self.expect_title("Library — Tavro")
        shelf = self.survey("Library")
        card = self.session.find_where(
            "the card of %r" % SAMPLE_TITLE, lambda e: e.name.startswith(SAMPLE_TITLE))
        for part in ("Franz Kafka", "pages"):
            if part not in card.name:
                self.unusable.append("%-12s %-18s %s" % ("Library", "card without " + part, card))

        self.press("Add book")
        self.session.find("Cancel", pyatspi.ROLE_PUSH_BUTTON)
        self.survey("File dialog", over=shelf)
        self.press("Cancel", pyatspi.ROLE_PUSH_BUTTON)
        self.session.gone("Cancel")

        self.press("More options for " + SAMPLE_TITLE)
        self.session.find("Remove", pyatspi.ROLE_MENU_ITEM)
        self.survey("Card menu", over=shelf)
        self.press("Remove", pyatspi.ROLE_MENU_ITEM)
        self.session.find("Cancel", pyatspi.ROLE_PUSH_BUTTON)
        self.survey("Remove book", over=shelf)
        self.press("Cancel", pyatspi.ROLE_PUSH_BUTTON)
        self.session.gone("Cancel")

        card.do("Press")
        self.expect_title(SAMPLE_TITLE + " — Tavro")

    def reader(self):
        elements = self.survey("Reader")
        if len([e for e in elements if e.interactive]) > MOST_READER_ELEMENTS:
            raise WalkFailure("the reader shows a screen reader every word of the spread")
        if any(e.name == "Show controls" for e in elements):
            raise WalkFailure("the window-wide 'Show controls' area is in the tree")

        self.press("Play")
        self.session.find("Pause", pyatspi.ROLE_PUSH_BUTTON)
        wait_until("sound in the null sink", playing_sound)
        self.press("Pause")
        self.session.find("Play", pyatspi.ROLE_PUSH_BUTTON)

        sentence = self.session.find_where(
            "a sentence", lambda e: e.role == pyatspi.ROLE_LIST_ITEM and "Press" in e.actions)
        sentence.do("Press")
        word = wait_until("the words of the sentence read", lambda: first_word(sentence))
        self.press("Pause")
        word_name = word.name
        word.do("Press")
        self.session.find("Save to vocabulary")
        self.survey("Definition", over=elements)
        self.press("Save to vocabulary")
        self.session.find("Saved to vocabulary")
        self.press("Close")
        self.session.gone("Saved to vocabulary")

        self.press("Language and voice")
        self.session.find("Your language", pyatspi.ROLE_COMBO_BOX)
        dialog = self.survey("Language", over=elements)
        self.press("Book language", pyatspi.ROLE_COMBO_BOX)
        shown = {(e.role, e.name) for e in dialog}
        options = wait_until("the list of book languages", lambda: [
            e for e in self.session.elements()
            if e.role in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_MENU_ITEM) and (e.role, e.name) not in shown])
        self.survey("Book languages", over=dialog)
        options[-1].do("Press")
        self.session.gone(options[-1].name)
        self.press("Cancel", pyatspi.ROLE_PUSH_BUTTON)
        self.session.gone("Your language")

        self.press("Back")
        self.expect_title("Library — Tavro")
        return word_name

    def vocabulary(self, word):
        self.press("Vocabulary", pyatspi.ROLE_PAGE_TAB)
        self.expect_title("Vocabulary — Tavro")
        row = self.session.find(word, pyatspi.ROLE_LIST_ITEM)
        self.survey("Vocabulary")
        row.do("Press")
        wait_until("the pressed row to take the focus",
                   lambda: row.accessible.getState().contains(pyatspi.STATE_FOCUSED))

    def settings(self):
        self.press("Settings", pyatspi.ROLE_PAGE_TAB)
        self.expect_title("Settings — Tavro")
        settings = self.survey("Settings")
        size = self.session.find("Font size", pyatspi.ROLE_SLIDER)
        value, low, high, step = size.value()
        if (low, high, step) != (13, 24, 1):
            raise WalkFailure("the font size slider reports %s to %s by %s" % (low, high, step))
        size.do("Increase")
        wait_until("the font size to grow", lambda: size.value()[0] == value + 1)
        self.session.find("%dpx" % (value + 1))
        # The label beside a slider says the value the slider reports.
        spacing = self.session.find("Line spacing", pyatspi.ROLE_SLIDER).value()[0]
        self.session.find_where("the line spacing label %s" % spacing,
                                lambda e: e.role in (pyatspi.ROLE_STATIC, pyatspi.ROLE_LABEL)
                                and as_number(e.name) == spacing)

        self.press("Font")
        self.session.find("Choose font")
        self.survey("Font picker", over=settings)
        self.session.find_where("a font", lambda e: e.name.startswith("The quick brown fox")).do("Press")
        self.session.gone("Choose font")

        self.press("Library", pyatspi.ROLE_PAGE_TAB)
        self.expect_title("Library — Tavro")


def as_number(text):
    try:
        return float(text)
    except ValueError:
        return None


def first_word(sentence):
    sentence.accessible.clear_cache()
    for i in range(sentence.accessible.childCount):
        child = sentence.accessible.getChildAtIndex(i)
        if child is not None and child.getRole() == pyatspi.ROLE_PUSH_BUTTON:
            return Element(child, [])
    return None


def playing_sound():
    """Something plays into the private PulseAudio server's null sink."""
    out = subprocess.run(["pactl", "list", "short", "sink-inputs"], capture_output=True, text=True)
    return out.returncode == 0 and out.stdout.strip() != ""


def main():
    session = TavroSession(sys.argv[1])
    walk = Walk(session)
    failure = None
    try:
        walk.library()
        word = walk.reader()
        walk.vocabulary(word)
        walk.settings()
    except WalkFailure as error:
        failure = str(error)
    finally:
        session.close()
    if walk.unusable:
        print("\nElements a screen reader cannot use:")
        print("\n".join("  " + line for line in walk.unusable))
    if failure:
        print("\nThe walk stopped: " + failure)
    return 1 if walk.unusable or failure else 0


if __name__ == "__main__":
    sys.exit(main())
