#!/usr/bin/env python3
# Prints the faces of a DXF file as ezdxf reads them, as OBJ text ("v" and "f" lines): the
# 3DFACEs and the faces of polyface meshes, blocks placed by INSERT included. The import
# tests compare the program's DXF import with it where assimp misreads a file.
import sys

import ezdxf

vertices = []


def face(points):
    base = len(vertices)
    vertices.extend(points)
    print("f " + " ".join(str(base + i + 1) for i in range(len(points))))


def walk(entities):
    for e in entities:
        kind = e.dxftype()
        if kind == "POLYLINE" and e.is_poly_face_mesh:
            for f in e.faces():
                face([v.dxf.location for v in f[:-1]])  # the last item is the face record
        elif kind == "3DFACE":
            face([e.dxf.vtx0, e.dxf.vtx1, e.dxf.vtx2, e.dxf.vtx3])
        elif kind == "INSERT":
            walk(e.virtual_entities())


walk(ezdxf.readfile(sys.argv[1]).modelspace())
for v in vertices:
    print("v %r %r %r" % (v[0], v[1], v[2]))
