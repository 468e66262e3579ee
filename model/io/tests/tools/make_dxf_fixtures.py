#!/usr/bin/python3
"""Writes the DXF import fixtures that come from an independent DXF writer (ezdxf).

Run from anywhere: python3 model/io/tests/tools/make_dxf_fixtures.py
Output (committed): model/io/tests/data/ezdxf_face_grid.dxf, ezdxf_polylines.dxf,
ezdxf_polyface.dxf
"""
import os

import ezdxf

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")


def face_grid():
    # A 3 x 2 grid of unit quads in the z = 0 plane, and to the right of its lower row a
    # unit square split into two triangles (fourth corner repeating the third): eight
    # 3DFACEs, each side written once per face.
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    for j in range(2):
        for i in range(3):
            msp.add_3dface([(i, j, 0), (i + 1, j, 0), (i + 1, j + 1, 0), (i, j + 1, 0)])
    msp.add_3dface([(3, 0, 0), (4, 0, 0), (4, 1, 0), (4, 1, 0)])
    msp.add_3dface([(3, 0, 0), (4, 1, 0), (3, 1, 0), (3, 1, 0)])
    doc.saveas(os.path.join(DATA, "ezdxf_face_grid.dxf"))


def polylines():
    # An open 3-D polyline through collinear points, and a closed square far from it.
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    msp.add_polyline3d([(0, 0, 0), (1, 0, 0), (2, 0, 0), (3, 0, 0)])
    msp.add_polyline3d([(0, 5, 1), (2, 5, 1), (2, 7, 1), (0, 7, 1)], close=True)
    doc.saveas(os.path.join(DATA, "ezdxf_polylines.dxf"))


def polyface():
    # A 3DFACE square (0..1) and, sharing its right side, a polyface mesh of a square
    # (1..2) and a triangle (2..3); apart from them (y 3..4, z 1) a polygon mesh of 2 x 3
    # places, two squares. Five patches in all.
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
    faces = msp.add_polyface()
    faces.append_face([(1, 0, 0), (2, 0, 0), (2, 1, 0), (1, 1, 0)])
    faces.append_face([(2, 0, 0), (3, 0, 0), (2, 1, 0)])
    faces.optimize()
    mesh = msp.add_polymesh(size=(2, 3))
    for i in range(2):
        for j in range(3):
            mesh.set_mesh_vertex((i, j), (j, 3 + i, 1))
    doc.saveas(os.path.join(DATA, "ezdxf_polyface.dxf"))


if __name__ == "__main__":
    face_grid()
    polylines()
    polyface()
