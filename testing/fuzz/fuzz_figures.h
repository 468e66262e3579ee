// The figure that the figure, attribute, skin, action and frame targets open their input
// against, and what the Character and Skeletal windows do with a figure once it is open.
#pragma once

#include <string>

class Figure;
struct Action;

namespace fuzz {

// Copies the tests' figure (a body with an arm below it, and a placeholder) with its
// segment files into the scratch folder once, and returns the path of its ".fig" file
// (Folder() + "Hero/Hero.fig").
const std::string& FixtureFigurePath();
// Reads a figure with its attribute and skin files; null when it does not read.
Figure* OpenFigure(const std::string& path);
// Poses the figure at a few frames as the Character window draws it, then poses its
// skeleton with its handles as the Skeletal window does, and counts the action's length.
void PoseFigure(Figure* figure, Action* action);
// Frees the figure, then empties what opening figures and actions fills program-wide: the
// loaded actions, materials, models and motion records.
void CloseFigure(Figure* figure);

}  // namespace fuzz
