#!/usr/bin/env python3
"""Test of the text check: the project's own tree passes; a small tree with English handed
to the status line, to a message box (ShowMessage, the seam's MessageBox) directly or through
a buffer formatted just before, to a helper that formats and shows its text, to a window's
caption through a constant of the file, or to a control fails and the check names the file,
the line and the text; numbers, formats without words, comments, texts from the tables, file
names put into texts from the tables, offered document names and command words sent as
messages pass."""
import os
import subprocess
import sys
import tempfile

from expectations import expect, finish

here = os.path.dirname(os.path.abspath(__file__))
check = os.path.join(here, "..", "check_texts.py")


def run(root):
    return subprocess.run([sys.executable, check, root], capture_output=True, text=True)


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


project = run(os.path.join(here, "..", ".."))
print(project.stdout, end="")
expect(project.returncode == 0, "the project's tree takes its texts from the tables")

with tempfile.TemporaryDirectory() as root:
    write(root, "model/clean.cpp", '''void F(int n) {
    Seam().ProgressText(ResString(574).Text() + name);  // "Finding Patches: " from the table
    char text[32];
    std::snprintf(text, sizeof text, "%d %g", n, 1.5);
    SetStatusText(text);
    SetEditBoxValue(dialog, 10, "%hd", n);
    /* SetStatusText("Not code"); */
}
''')
    write(root, "model/tests/test.cpp", 'void T() { SetStatusText("Tests may say anything"); }\n')
    write(root, "imaging/clean_calls.cpp", '''void Missing(const char* folder) {
    ShowMessage(ResString(29) + " [" + folder + "]", 0);
}
void M(HWND w, Segment* s) {
    Missing("maps");
    SendMessageA(w, MCIWNDM_SETTIMEFORMATA, 0, reinterpret_cast<LPARAM>("frames"));
    std::string name = "untitled.seg";
    Seam().RequestText(ResString(282).Text(), &name);
    const std::string caption = ResourceText(13423);
    CreateWindowExA(0, "BUTTON", caption.c_str(), 0, 0, 0, 1, 1, w, nullptr, nullptr, nullptr);
}
''')
    clean = run(root)
    print(clean.stdout, end="")
    expect(clean.returncode == 0, "texts from the tables, numbers and formats without words pass")

    write(root, "model/direct.cpp", 'void G() {\n    Seam().ProgressText("Saving Segment [" + name + "]");\n}\n')
    write(root, "views/formatted.cpp", '''void H(int w) {
    char text[64];
    std::snprintf(text, sizeof text, "Width: %d", w);
    ShowStatusText(text);
}
''')
    write(root, "views/control.cpp", 'void K() { SetDlgControlText(d, 5, "Key Color"); }\n')
    write(root, "imaging/movie.cpp", '''const char kCaption[] = "VFW Error";
void ShowVfwError(const char* format, long code) {
    char text[256];
    std::snprintf(text, sizeof text, format, code);
    Seam().MessageBox(0, text, 7, ResString(301).Text());
}
void Finish(const String& target) {
    ShowMessage(String("The movie could not be written."), 7);
    ShowVfwError("AVIFileOpen error %ld.", 3);
    Seam().MessageBox(0, ResString(411).Text(), 7, kCaption);
}
''')
    write(root, "frame/panels.cpp", '''const char* const kPanelCaptions[] = {"Tools", "Info"};
HWND Panel(int panel, HWND edit) {
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Key Color"));
    std::string prompt = "New Figure Name:";
    std::string typed;
    Seam().RequestText(prompt, &typed);
    return CreateWindowExA(0, GetWndClassName(), kPanelCaptions[panel], 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                           nullptr);
}
''')
    planted = run(root)
    print(planted.stdout, end="")
    expect(planted.returncode == 1, "planted English texts: the check fails")
    named = [
        ('model/direct.cpp:2: ProgressText is given "Saving Segment ["',
         "a literal handed to the status line is named with its file and line"),
        ('views/formatted.cpp:3: ShowStatusText is given "Width: %d"',
         "a buffer formatted from English and then shown is named"),
        ('views/control.cpp:1: SetDlgControlText is given "Key Color"', "a literal put in a control is named"),
        ('imaging/movie.cpp:8: ShowMessage is given "The movie could not be written."',
         "an English literal handed to ShowMessage is named"),
        ('imaging/movie.cpp:9: ShowVfwError is given "AVIFileOpen error %ld."',
         "a literal handed to a helper that formats and shows it is named"),
        ('imaging/movie.cpp:1: MessageBox is given "VFW Error"',
         "a constant of the file shown as the seam's box caption is named"),
        ('frame/panels.cpp:1: CreateWindowExA is given "Tools"', "a window caption taken from a constant array is named"),
        ('frame/panels.cpp:3: SendMessageA is given "Key Color"', "a literal sent as a window's text is named"),
        ('frame/panels.cpp:4: RequestText is given "New Figure Name:"',
         "a literal bound to a name just before a prompt is named"),
    ]
    for line, what in named:
        expect(line in planted.stdout, what)
    expect(planted.stdout.count("\n") == len(named), "nothing else is named")

finish()
