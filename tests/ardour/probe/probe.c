/* A minimal LV2 plug-in that shows how a host treats lv2:Parameter properties, independently of any framework.
   It has one float property (gain, default 7), written to its state. It prints to stderr every atom the host sends,
   answers a patch:Get with a patch:Set of the current value, and announces its value with a patch:Set on its
   notify port when it changes by itself: once, at run number PROBE_SPONTANEOUS_RUN (the value becomes 3), and
   after a state restore when PROBE_ANNOUNCE_ON_RESTORE is set. Its audio output is the input times gain / 10.
   Used by scripts/ardour-check.sh; a test fixture, so it logs from run(). */
#include <lv2/core/lv2.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
#include <lv2/state/state.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PROBE_URI "urn:vivoravi-test:probe"
#define PROBE_GAIN PROBE_URI "#gain"

typedef struct {
    const float* in; float* out;
    const LV2_Atom_Sequence* control; LV2_Atom_Sequence* notify;
    LV2_URID_Map* map; LV2_URID_Unmap* unmap; LV2_Atom_Forge forge;
    LV2_URID patch_Get, patch_Set, patch_property, patch_value, gain, atom_Float;
    float value; long runs, spontaneousRun; int announce, announceOnRestore;
} Probe;

static const char* name (Probe* p, LV2_URID u) { return p->unmap ? p->unmap->unmap (p->unmap->handle, u) : "?"; }

static LV2_Handle instantiate (const LV2_Descriptor* d, double rate, const char* path, const LV2_Feature* const* f)
{
    Probe* p = calloc (1, sizeof (Probe));
    for (int i = 0; f[i]; ++i) {
        if (! strcmp (f[i]->URI, LV2_URID__map)) p->map = f[i]->data;
        if (! strcmp (f[i]->URI, LV2_URID__unmap)) p->unmap = f[i]->data;
    }
    if (! p->map) { free (p); return NULL; }
    LV2_URID_Map* m = p->map;
    p->patch_Get = m->map (m->handle, LV2_PATCH__Get);
    p->patch_Set = m->map (m->handle, LV2_PATCH__Set);
    p->patch_property = m->map (m->handle, LV2_PATCH__property);
    p->patch_value = m->map (m->handle, LV2_PATCH__value);
    p->gain = m->map (m->handle, PROBE_GAIN);
    p->atom_Float = m->map (m->handle, LV2_ATOM__Float);
    lv2_atom_forge_init (&p->forge, m);
    p->value = 7.0f;
    p->spontaneousRun = getenv ("PROBE_SPONTANEOUS_RUN") ? atol (getenv ("PROBE_SPONTANEOUS_RUN")) : -1;
    p->announceOnRestore = getenv ("PROBE_ANNOUNCE_ON_RESTORE") != NULL;
    fprintf (stderr, "probe: instantiate, value %g\n", p->value);
    return p;
}

static void connect (LV2_Handle h, uint32_t port, void* data)
{
    Probe* p = h;
    switch (port) {
        case 0: p->in = data; break;
        case 1: p->out = data; break;
        case 2: p->control = data; break;
        case 3: p->notify = data; break;
    }
}

static void put_set (Probe* p)
{
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_frame_time (&p->forge, 0);
    lv2_atom_forge_object (&p->forge, &frame, 0, p->patch_Set);
    lv2_atom_forge_key (&p->forge, p->patch_property);
    lv2_atom_forge_urid (&p->forge, p->gain);
    lv2_atom_forge_key (&p->forge, p->patch_value);
    lv2_atom_forge_float (&p->forge, p->value);
    lv2_atom_forge_pop (&p->forge, &frame);
}

static void run (LV2_Handle h, uint32_t n)
{
    Probe* p = h;
    const uint32_t capacity = p->notify->atom.size;
    lv2_atom_forge_set_buffer (&p->forge, (uint8_t*) p->notify, capacity);
    LV2_Atom_Forge_Frame seq;
    lv2_atom_forge_sequence_head (&p->forge, &seq, 0);
    ++p->runs;

    LV2_ATOM_SEQUENCE_FOREACH (p->control, ev) {
        if (! lv2_atom_forge_is_object_type (&p->forge, ev->body.type)) {
            fprintf (stderr, "probe: run %ld: atom of type %s\n", p->runs, name (p, ev->body.type));
            continue;
        }
        const LV2_Atom_Object* obj = (const LV2_Atom_Object*) &ev->body;
        const LV2_Atom* prop = NULL; const LV2_Atom* val = NULL;
        lv2_atom_object_get (obj, p->patch_property, &prop, p->patch_value, &val, 0);
        fprintf (stderr, "probe: run %ld: received %s property %s value %g\n", p->runs, name (p, obj->body.otype),
                 prop ? name (p, ((const LV2_Atom_URID*) prop)->body) : "(none)",
                 val && val->type == p->atom_Float ? ((const LV2_Atom_Float*) val)->body : -999.0);
        if (obj->body.otype == p->patch_Get)
            p->announce = 1;
        else if (obj->body.otype == p->patch_Set && val && val->type == p->atom_Float)
            p->value = ((const LV2_Atom_Float*) val)->body;
    }
    if (p->runs == p->spontaneousRun) {
        p->value = 3.0f;
        p->announce = 1;
        fprintf (stderr, "probe: run %ld: value changed by the plug-in itself to %g\n", p->runs, p->value);
    }
    if (p->announce) {
        put_set (p);
        fprintf (stderr, "probe: run %ld: sent patch:Set gain %g\n", p->runs, p->value);
        p->announce = 0;
    }
    lv2_atom_forge_pop (&p->forge, &seq);
    for (uint32_t i = 0; i < n; ++i) p->out[i] = p->in[i] * p->value / 10.0f;
}

static LV2_State_Status save (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle sh, uint32_t flags, const LV2_Feature* const* f)
{
    Probe* p = h;
    fprintf (stderr, "probe: state save, value %g\n", p->value);
    return store (sh, p->gain, &p->value, sizeof (float), p->atom_Float, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

static LV2_State_Status restore (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle sh, uint32_t flags, const LV2_Feature* const* f)
{
    Probe* p = h;
    size_t size; uint32_t type, fl;
    const void* v = retrieve (sh, p->gain, &size, &type, &fl);
    if (v && type == p->atom_Float) { p->value = *(const float*) v; p->announce = p->announceOnRestore; }
    fprintf (stderr, "probe: state restore, value %g\n", p->value);
    return LV2_STATE_SUCCESS;
}

static const void* extension_data (const char* uri)
{
    static const LV2_State_Interface state = { save, restore };
    return ! strcmp (uri, LV2_STATE__interface) ? &state : NULL;
}

static void cleanup (LV2_Handle h) { free (h); }

static const LV2_Descriptor descriptor = { PROBE_URI, instantiate, connect, NULL, run, NULL, cleanup, extension_data };
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t i) { return i == 0 ? &descriptor : NULL; }
