// Fuzz target of the Channel window's editing: a channel block is read as the documents
// read it and shown as a Channel window shows it (its stored view, zoom to fit, the grid),
// then every channel is chosen and its keys edited as a user would: all selected, moved,
// nudged, scaled, copied, pasted, removed, and every edit undone and redone. The keys of a
// channel must stay in frame order and the view must stay a view.
#include <cmath>
#include <cstdio>

#include "editors/channel/channel_editor.h"
#include "foundation/windows/undo_stack.h"
#include "testing/fuzz/fuzz_channels.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

const float kDefaults[256] = {};

void ExpectOrdered(const ChannelSet* set) {
    for (int c = 0; c < set->count; ++c) {
        const ControlPoint* first = set->channels[c].first;
        int walked = 0;
        for (const ControlPoint* k = first; k && k->next && walked < 100000; k = k->next, ++walked)
            fuzz::Expect(!(k->next->vectors[0] < k->vectors[0]), "the keys of a channel stay in frame order");
    }
}

void ExpectView(const ChannelView& v) {
    fuzz::Expect(std::isfinite(v.panFrames) && std::isfinite(v.panValues), "the pan is a number");
    fuzz::Expect(std::isfinite(v.scale) && v.scale >= kMinimumZoom, "the scale is a number, at least the smallest zoom");
    fuzz::Expect(std::isfinite(v.aspect) && v.aspect >= kMinimumZoom, "the aspect is a number, at least the smallest zoom");
}

void Body(const std::uint8_t* data, std::size_t size) {
    ChannelSet* set = fuzz::ReadChannelInput(data, size, kDefaults);
    if (set) {
        const int savedDepth = GetUndoDepthLimit();
        SetUndoDepthLimit(-5);
        {
            ChannelEditor editor;
            editor.Open(set, {}, {});
            editor.SetGraphArea(ChannelGraphArea(400, 260, true, false, true));
            ChannelView stored;
            if (ReadStoredView(set, &stored)) ExpectView(stored);
            editor.ZoomToFitView();
            ExpectView(editor.View());
            const GridLines lines = ComputeGridLines(editor.View(), 500);
            fuzz::Expect(lines.frames.size() <= 500 && lines.values.size() <= 500, "the grid is bounded");
            for (float v : lines.values) (void)ValueLabel(v, lines.valueSpacing);
            for (int c = 0; c < set->count && c < 8; ++c) {
                editor.SelectChannel(c);
                editor.SelectAll();
                editor.NudgeSelectedKeys(1, -1);
                editor.NewChannelUndo(kChannelUndoMove);
                editor.MoveSelectedKeys(2.6f, 0.5f);
                ExpectOrdered(set);
                editor.NewChannelUndo(kChannelUndoScale);
                editor.ScaleSelectedKeys(0.5f, -2.0f, 0);
                ExpectOrdered(set);
                editor.SetAlpha(45);
                editor.Copy();
                editor.DeselectAll();
                editor.Paste();
                ExpectOrdered(set);
                editor.SelectAll();
                editor.Remove();
                while (editor.UndoLast()) {
                }
                while (editor.RedoLast()) {
                }
                ExpectOrdered(set);
            }
            fuzz::EvaluateEveryChannel(set);
            editor.Open(nullptr, {});
        }
        ChannelPasteBuffer().clear();
        SetUndoDepthLimit(savedDepth);
    }
    FreeChannelSet(&set, ChannelPoolFree);
}

}  // namespace

KX_FUZZ_TARGET(Body)
