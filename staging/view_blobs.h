// The blobs of the blobby objects as a view draws them, in one pen: a blob with a radius as
// the circle of that radius about its projected centre (a point when under a pixel), one
// without as a point, its streak as a line from its tail. The view's own pixels come from
// the class that derives.
#pragma once

#include "foundation/math/transform.h"
#include "foundation/math/view_transform.h"
#include "render/blobby.h"

class ViewBlobs : public BlobDrawer {
public:
    // toView takes world points into the view's space.
    ViewBlobs(const ViewGeometry& view, const Transform& toView) : view_(view), toView_(toView) {}
    void Circle(const Vec3& centre, float radius) override;
    void Point(const Vec3& at) override;
    void Line(const Vec3& from, const Vec3& to) override;

protected:
    // One pixel, and a line of pixels; neither is cut to the view yet.
    virtual void Plot(int x, int y) = 0;
    virtual void PixelLine(int x0, int y0, int x1, int y1) = 0;
    const ViewGeometry& view_;

private:
    const Transform& toView_;
};
