// The sequence commands: the exposure record lives in a host handle from
// sequence setup until flatten or setdown. Flattening discards it with its
// history, so nothing of an exposure is saved with a project; the next
// re-setup starts a fresh record and the next render restarts the history.
#include "effects/photo_exposition/exposure.h"
#include "frame/handlers.h"

namespace {

PF_Err create(PF_InData* in_data, PF_OutData* out_data)
{
    const PF_HostServices* host = in_data->services;
    PF_Handle handle = host->host_new_handle(sizeof(ExposureRecord));
    out_data->sequence_data = handle;
    if (!handle)
        return PF_Err_OUT_OF_MEMORY;
    auto* rec = static_cast<ExposureRecord*>(host->host_lock_handle(handle));
    if (!rec) {
        host->host_dispose_handle(handle);
        out_data->sequence_data = nullptr;
        return PF_Err_OUT_OF_MEMORY;
    }
    exposure_record_init(rec);
    host->host_unlock_handle(handle);
    out_data->flat_sdata_size = sizeof(ExposureRecord);
    return PF_Err_NONE;
}

} // namespace

// A host sends setup once, before there is any data. Should it come again
// with our record, that record is released first: a setup starts afresh,
// and nothing may outlive the instance.
PF_Err effect_sequence_setup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* output)
{
    effect_sequence_release(in_data, out_data, params, output);
    return create(in_data, out_data);
}

PF_Err effect_sequence_resetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*)
{
    if (!in_data->sequence_data)
        return create(in_data, out_data);
    out_data->sequence_data = in_data->sequence_data; // ours already; keep it as it is
    return PF_Err_NONE;
}

// Flatten and setdown alike. The handle the host passes in in_data is the
// one released: its block is given back before the handle goes.
PF_Err effect_sequence_release(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*)
{
    PF_Handle handle = in_data->sequence_data;
    if (!handle)
        return PF_Err_NONE;
    const PF_HostServices* host = in_data->services;
    if (auto* rec = static_cast<ExposureRecord*>(host->host_lock_handle(handle))) {
        exposure_release(rec);
        host->host_unlock_handle(handle);
    }
    host->host_dispose_handle(handle);
    out_data->sequence_data = nullptr;
    return PF_Err_NONE;
}
