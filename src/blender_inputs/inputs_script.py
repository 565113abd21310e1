# The Blender Inputs script: inspect the saved Work File (W), cache a
# canonical Publish file (P) inside the Project's Drive folder, link one
# collection of the cached copy into the open W, or unlink it again.
# Values arrive only through VARNEO_INPUT_CONFIG (Base64 of a JSON object);
# a background run's token, which its result line carries so that no text
# Blender quotes from an opened file can pass for it, through
# VARNEO_RESULT_TOKEN.
# The whole text travels as one command-line argument: it stays ASCII (the
# French texts as escapes) and uses single quotes, which Windows' quoting
# leaves alone.
import base64
import hashlib
import json
import os
import shutil
import stat
import sys
import tempfile
import traceback
import unicodedata

import bpy

WRAPPER = 'VARNEO_INPUTS'
PROPS = ('varneo_input_id', 'varneo_publish_file_id', 'varneo_source_project_path',
         'varneo_source_blender_path', 'varneo_collection_name')
T_OUTSIDE = "Input path leaves the project's Drive folder."
T_DUPLICATE = 'Duplicate Input markers in W. Resolve them before updating.'
T_NOT_CANONICAL = 'Only a canonical Blender P can become an Input.'
T_NOT_SYNCED = ('Le P local ne correspond pas encore au Publish Drive. '
                'Attends la synchronisation puis r\u00e9essaie.')
T_NO_METADATA = 'Pinned Input metadata is missing. Wait for Drive synchronization.'
T_INTEGRITY = 'Pinned Input integrity check failed. Restore its Drive copy before continuing.'
T_CHANGED = ('Le Publish a chang\u00e9 pendant la pr\u00e9paration. '
             'R\u00e9essaie apr\u00e8s synchronisation.')
T_BUSY = 'Une autre op\u00e9ration pr\u00e9pare cet Input. R\u00e9essaie.'
T_BAD_ID = 'Identifiant de Task invalide.'
T_UNKNOWN = 'Unknown Varneo Blender operation.'
T_WRONG_W = 'Blender did not open the expected W.'
T_NO_COPY = 'The pinned P is not available on this machine.'
T_NO_COLLECTION = 'The selected Collection no longer exists in P.'
T_AMBIGUOUS = 'Ambiguous Override libraries; resolve duplicates before updating this Input.'
T_RENAMED = ('Varneo detected a Library Override for this Input, but the selected source Collection '
             "changed from '{}' to '{}'. Keep the same root Collection name to preserve the Override.")
T_RESYNC = 'Override resync failed; close WITHOUT saving this W and retry: {}'
T_NOT_IN_PUBLISH = 'Collection not found in selected Publish: {}'
T_EMPTY_LINK = 'Blender returned an empty linked Collection'
T_NO_MARKER = 'Input marker missing or ambiguous. No changes made.'
T_NO_LIBRARY = 'Input library missing or ambiguous. Restore its source before unlinking.'
T_SHARED = 'Another Input shares this library. Separate it before unlinking.'
T_UNMANAGED = 'An unmanaged instance shares this library. Unlink it manually first.'
T_INCOMPLETE = 'Unlink incomplete: close WITHOUT saving and restore the Input.'


class Failure(Exception):
    pass


def digest(path):
    md5 = hashlib.md5()
    with open(path, 'rb') as f:
        for chunk in iter(lambda: f.read(1048576), b''):
            md5.update(chunk)
    return md5.hexdigest()


def absolute(path):
    return os.path.normcase(os.path.realpath(bpy.path.abspath(path)))


def normalised(path):
    try:
        return os.path.normcase(os.path.normpath(bpy.path.abspath(path))) if path else ''
    except (ValueError, TypeError):
        return ''


def contained(path, root):
    resolved = os.path.realpath(os.path.abspath(path))
    base = os.path.normcase(os.path.realpath(os.path.abspath(root)))
    try:
        inside = os.path.commonpath([os.path.normcase(resolved), base]) == base
    except ValueError:
        inside = False
    if not inside:
        raise Failure(T_OUTSIDE)
    return resolved


# The reparse tags that name another place: symbolic links and junctions.
NAME_SURROGATE = 0x20000000


def leads_elsewhere(st):
    # Windows junctions are reparse points that islink does not see. Other
    # reparse points (cloud-file placeholders, deduplicated files) are the
    # files and folders they are.
    return stat.S_ISLNK(st.st_mode) or bool(getattr(st, 'st_reparse_tag', 0) & NAME_SURROGATE)


def refuse_link(path):
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        return path
    if leads_elsewhere(st):
        raise Failure(T_OUTSIDE)
    return path


def one_segment(value):
    # The ids name folders inside the Project: "a/../../Shots" would stay in
    # the root yet write elsewhere in it.
    for text in (value, value.strip()):
        if text in ('.', '..'):
            return False
    return not any(c in '/\\:\0' or unicodedata.category(c) == 'Cc' for c in value)


def text(id_block, key):
    value = id_block.get(key)
    return '' if value is None else str(value)


def token(input_id):
    return ''.join(c for c in input_id.lower() if c.isalpha() or c.isnumeric())


def safe_id_prop(id_block, key, value):
    try:
        id_block[key] = value
    except (TypeError, RuntimeError, AttributeError):
        pass


def local_named(name):
    for c in bpy.data.collections:
        if c.name == name and c.library is None:
            return c
    return None


def has_child(parent, child):
    return any(c == child for c in parent.children)


def override_ids(library):
    found = []
    for ids in (bpy.data.collections, bpy.data.objects, bpy.data.armatures, bpy.data.meshes,
                bpy.data.materials):
        for block in ids:
            ov = block.override_library
            if ov is not None and ov.reference is not None and ov.reference.library == library:
                found.append(block)
    return found


def hierarchy_roots(library):
    roots = []
    for block in override_ids(library):
        root = block.override_library.hierarchy_root or block
        if not any(r == root for r in roots):
            roots.append(root)
    return roots


def marker_libraries(marker):
    path = text(marker, 'varneo_source_blender_path')
    if not path:
        return []
    wanted = absolute(path)
    return [lib for lib in bpy.data.libraries if absolute(lib.filepath) == wanted]


def markers():
    return [c for c in bpy.data.collections if c.library is None and text(c, 'varneo_input_id')]


def open_file(path):
    bpy.ops.wm.open_mainfile(filepath=path, load_ui=False, use_scripts=False)


def read_manifest(path):
    with open(path, encoding='utf-8') as f:
        manifest = json.load(f)
    if not isinstance(manifest, dict):
        raise ValueError('not an object')
    return manifest


def inspect_saved(cfg):
    open_file(cfg['work_path'])
    rows = []
    seen = set()
    for marker in markers():
        input_id = text(marker, 'varneo_input_id')
        if input_id in seen:
            raise Failure(T_DUPLICATE)
        seen.add(input_id)
        libs = marker_libraries(marker)
        pinned = bool(marker.get('varneo_pinned', False))
        source = text(marker, 'varneo_source_blender_path')
        present = bool(libs) and os.path.isfile(absolute(source))
        if pinned and present:
            blend = absolute(source)
            try:
                manifest = read_manifest(os.path.splitext(blend)[0] + '.json')
                present = (manifest['publish_id'] == text(marker, 'varneo_publish_file_id')
                           and manifest['snapshot_md5'] == digest(blend))
            except (OSError, ValueError, KeyError):
                present = False
        rows.append({
            'input_id': input_id,
            'publish_id': text(marker, 'varneo_publish_file_id'),
            'version_number': int(marker.get('varneo_source_version', 0)),
            'collection_name': text(marker, 'varneo_collection_name'),
            'pinned': pinned,
            'present': present,
            'has_override': any(override_ids(lib) for lib in libs),
        })
    return {'inputs': rows}


def move_no_replace(pending, target):
    if os.path.exists(target):
        raise Failure(T_BUSY)
    try:
        if os.name == 'nt':
            os.rename(pending, target)  # refuses an existing target
        else:
            os.link(pending, target)  # rename would replace one
            os.unlink(pending)
    except FileExistsError:
        raise Failure(T_BUSY)


def reuse_entry(target, manifest_path, expected, publish_id):
    try:
        manifest = read_manifest(manifest_path)
    except (OSError, ValueError):
        raise Failure(T_NO_METADATA)
    for key, wanted in (('source_md5', expected), ('publish_id', publish_id)):
        if key not in manifest:
            raise Failure(T_NO_METADATA)
        if manifest[key] != wanted:
            raise Failure(T_INTEGRITY)
    if 'snapshot_md5' not in manifest:
        raise Failure(T_NO_METADATA)
    try:
        snapshot = digest(target)
    except OSError:
        raise Failure(T_NO_METADATA)
    if manifest['snapshot_md5'] != snapshot:
        raise Failure(T_INTEGRITY)


def cache_publish(cfg):
    root = os.path.realpath(os.path.abspath(cfg['root_path']))
    source = contained(cfg['source_path'], root)
    expected = cfg['expected_md5'].lower()
    input_id = cfg['input_id']
    publish_id = cfg['publish_id']
    version_number = cfg['version_number']
    if not os.path.basename(source).lower().endswith('_p.blend'):
        raise Failure(T_NOT_CANONICAL)
    if len(expected) != 32 or digest(source) != expected:
        raise Failure(T_NOT_SYNCED)
    if not (one_segment(input_id) and one_segment(publish_id)):
        raise Failure(T_BAD_ID)
    # Every name written below is the lexical one, and none of them may be a
    # link: a planted one would take the writes elsewhere.
    entry = os.path.join(root, '.varneo', 'inputs', input_id, publish_id)
    id_folders = (os.path.dirname(entry), entry)
    for folder in id_folders:
        refuse_link(folder)
    contained(entry, root)
    os.makedirs(entry, exist_ok=True)
    for folder in id_folders:
        refuse_link(folder)
    target = refuse_link(os.path.join(entry, 'Input.blend'))
    manifest_path = refuse_link(os.path.join(entry, 'Input.json'))
    data = {'source_relative': os.path.relpath(target, root).replace(os.sep, '/')}
    if os.path.exists(target):
        reuse_entry(target, manifest_path, expected, publish_id)
        return data
    open_file(source)
    for lib in bpy.data.libraries:
        contained(bpy.path.abspath(lib.filepath), root)
    bpy.ops.file.make_paths_relative()
    bpy.context.preferences.filepaths.save_version = 0
    # A private folder beside the entry: nothing can be planted at Blender's
    # names in it, and the snapshot's relative paths hold after the move.
    private = tempfile.mkdtemp(prefix='.pending-', dir=os.path.dirname(entry))
    try:
        pending = os.path.join(private, 'Input.blend')
        bpy.ops.wm.save_as_mainfile(filepath=pending, check_existing=False, relative_remap=True, copy=True)
        if digest(source) != expected:
            raise Failure(T_CHANGED)
        move_no_replace(pending, target)
        manifest = json.dumps({'source_md5': expected, 'snapshot_md5': digest(target),
                               'publish_id': publish_id, 'version_number': version_number})
        written = os.path.join(private, 'Input.json')
        with open(written, 'x', encoding='utf-8', newline='') as f:
            f.write(manifest)
        os.replace(written, refuse_link(manifest_path))
    finally:
        shutil.rmtree(private, ignore_errors=True)
    return data


def check_open_w(cfg):
    if absolute(bpy.data.filepath) != absolute(cfg['work_path']):
        raise Failure(T_WRONG_W)


def link_checks(cfg):
    check_open_w(cfg)
    cached = contained(os.path.join(cfg['root_path'], *cfg['source_relative'].split('/')), cfg['root_path'])
    if not os.path.isfile(cached):
        raise Failure(T_NO_COPY)
    with bpy.data.libraries.load(cached, link=True) as (source, _):
        names = list(source.collections)
    if cfg['collection_name'] not in names:
        raise Failure(T_NO_COLLECTION)


def remove_local_input_objects(input_id):
    kept = None
    instanced = []
    for obj in list(bpy.data.objects):
        if text(obj, 'varneo_input_id') == input_id and obj.override_library is None:
            if kept is None:
                kept = obj.matrix_world.copy()
            if obj.instance_collection is not None:
                instanced.append(obj.instance_collection)
            bpy.data.objects.remove(obj, do_unlink=True)
    return kept, instanced


def cleanup_linked_collections(collections):
    for coll in collections:
        try:
            if coll.users == 0:
                bpy.data.collections.remove(coll)
        except (ReferenceError, RuntimeError):
            pass


def unlink_everywhere(coll, with_master):
    parents = [c for c in bpy.data.collections if c.library is None]
    if with_master:
        parents.append(bpy.context.scene.collection)
    for parent in parents:
        try:
            if has_child(parent, coll):
                parent.children.unlink(coll)
        except (ReferenceError, RuntimeError):
            pass


def marker_candidates(input_id, marker_name):
    return [c for c in bpy.data.collections
            if c.library is None and c.override_library is None
            and (text(c, 'varneo_input_id') == input_id or c.name == marker_name)]


def ensure_marker_container(cfg, marker_name, wrapper):
    marker = local_named(marker_name) or bpy.data.collections.new(marker_name)
    for key, value in zip(PROPS, input_values(cfg)):
        marker[key] = value
    marker['varneo_source_version'] = int(cfg['version_number'])
    marker['varneo_source_md5'] = cfg['expected_md5']
    marker['varneo_pinned'] = True
    if not has_child(wrapper, marker):
        wrapper.children.link(marker)
    return marker


def input_values(cfg):
    return (cfg['input_id'], cfg['publish_id'], cfg['source_relative'], cfg['relative_source'],
            cfg['collection_name'])


def find_override_library(cfg, previous_source):
    input_id = cfg['input_id']
    for lib in bpy.data.libraries:
        if text(lib, 'varneo_input_id') == input_id and override_ids(lib):
            return lib
    if previous_source:
        wanted = normalised(previous_source)
        for lib in bpy.data.libraries:
            if normalised(lib.filepath) == wanted and override_ids(lib):
                return lib
    canonical = cfg.get('canonical_blender_path')
    if canonical:
        wanted = normalised(canonical)
        found = [lib for lib in bpy.data.libraries
                 if wanted and normalised(lib.filepath) == wanted and override_ids(lib)]
        if len(found) > 1:
            raise Failure(T_AMBIGUOUS)
        if found:
            return found[0]
    return None


def apply_link(cfg):
    input_id = cfg['input_id']
    collection_name = cfg['collection_name']
    relative_source = cfg['relative_source']
    values = input_values(cfg)
    scene = bpy.context.scene
    view_layer = bpy.context.view_layer
    wrapper = local_named(WRAPPER) or bpy.data.collections.new(WRAPPER)
    if not has_child(scene.collection, wrapper):
        scene.collection.children.link(wrapper)
    marker_name = 'VN_INPUT_DATA_' + token(input_id)
    instance_name = 'VN_INPUT_' + token(input_id)
    marker = next((c for c in bpy.data.collections if c.library is None
                   and (text(c, 'varneo_input_id') == input_id or c.name == marker_name)), None)
    previous_source = text(marker, 'varneo_source_blender_path') if marker else ''
    previous_collection = text(marker, 'varneo_collection_name') if marker else ''
    library = find_override_library(cfg, previous_source)

    if library is not None:
        expected = previous_collection
        if not expected:
            expected = next((b.override_library.reference.name for b in override_ids(library)
                             if isinstance(b, bpy.types.Collection)), '')
        if expected and expected != collection_name:
            raise Failure(T_RENAMED.format(expected, collection_name))
        _, instanced = remove_local_input_objects(input_id)
        cleanup_linked_collections(instanced)
        for other in marker_candidates(input_id, marker_name):
            if marker is not None and other == marker:
                continue
            unlink_everywhere(other, False)
            try:
                bpy.data.collections.remove(other)
            except (ReferenceError, RuntimeError):
                pass
        library.filepath = relative_source
        for key, value in zip(PROPS, values):
            safe_id_prop(library, key, value)
        library.reload()
        view_layer.update()
        roots = hierarchy_roots(library)
        for root in roots:
            # Blender 3.4 has no resync call: its library reload resyncs.
            resync = getattr(root.override_library, 'resync', None)
            if resync is None:
                continue
            try:
                resync(scene, view_layer=view_layer, do_hierarchy_enforce=False, do_whole_hierarchy=True)
            except Exception as error:
                raise Failure(T_RESYNC.format(error))
        ensure_marker_container(cfg, marker_name, wrapper)
        print('VARNEO_OVERRIDE_UPDATED::' + relative_source)
        return {'linked': True}

    kept, instanced = remove_local_input_objects(input_id)
    for coll in marker_candidates(input_id, marker_name):
        for obj in list(coll.objects):
            if obj.override_library is None:
                if kept is None:
                    kept = obj.matrix_world.copy()
                if obj.instance_collection is not None:
                    instanced.append(obj.instance_collection)
                bpy.data.objects.remove(obj, do_unlink=True)
        unlink_everywhere(coll, True)
        try:
            bpy.data.collections.remove(coll)
        except (ReferenceError, RuntimeError):
            pass
    cleanup_linked_collections(instanced)
    missing = False
    with bpy.data.libraries.load(relative_source, link=True, relative=True) as (source, target):
        if collection_name in source.collections:
            target.collections = [collection_name]
        else:
            missing = True
    if missing:
        raise Failure(T_NOT_IN_PUBLISH.format(collection_name))
    linked = target.collections[0] if target.collections else None
    if linked is None:
        raise Failure(T_EMPTY_LINK)
    for key, value in zip(PROPS, values):
        safe_id_prop(linked.library, key, value)
    marker = ensure_marker_container(cfg, marker_name, wrapper)
    instance = bpy.data.objects.new(instance_name, None)
    instance.instance_type = 'COLLECTION'
    instance.instance_collection = linked
    for key, value in zip(PROPS, values):
        instance[key] = value
    marker.objects.link(instance)
    if kept is not None:
        instance.matrix_world = kept
    for obj in list(bpy.context.selected_objects):
        obj.select_set(False)
    instance.select_set(True)
    view_layer.objects.active = instance
    print('VARNEO_LINK_READY::' + relative_source)
    return {'linked': True}


def unlink_input(cfg):
    input_id = cfg['input_id']
    found = [c for c in markers() if text(c, 'varneo_input_id') == input_id]
    if len(found) != 1:
        raise Failure(T_NO_MARKER)
    marker = found[0]
    libs = marker_libraries(marker)
    if len(libs) != 1:
        raise Failure(T_NO_LIBRARY)
    library = libs[0]
    for other in markers():
        if other != marker and any(lib == library for lib in marker_libraries(other)):
            raise Failure(T_SHARED)
    for obj in bpy.data.objects:
        if (obj.library is None and obj.override_library is None and obj.instance_collection is not None
                and obj.instance_collection.library == library and text(obj, 'varneo_input_id') != input_id):
            raise Failure(T_UNMANAGED)
    for root in hierarchy_roots(library):
        try:
            root.override_library.destroy(do_hierarchy=True)
        except ReferenceError:
            pass  # gone with an earlier root's hierarchy
    for obj in list(bpy.data.objects):
        if obj.library is None and text(obj, 'varneo_input_id') == input_id:
            bpy.data.objects.remove(obj, do_unlink=True)
    for coll in [c for c in bpy.data.collections if c.library == library]:
        unlink_everywhere(coll, True)
    master = bpy.context.scene.collection
    for child in list(marker.children):
        if child.library is None and not has_child(master, child):
            master.children.link(child)
    for obj in list(marker.objects):
        if obj.library is None and not any(o == obj for o in master.objects):
            master.objects.link(obj)
    bpy.data.collections.remove(marker)
    bpy.context.view_layer.update()
    if override_ids(library):
        raise Failure(T_INCOMPLETE)
    return {'unlinked': True}


def run(cfg):
    action = cfg['action']
    if action == 'inspect':
        return inspect_saved(cfg)
    if action == 'cache':
        return cache_publish(cfg)
    if action == 'link':
        link_checks(cfg)
        return apply_link(cfg)
    if action == 'unlink':
        check_open_w(cfg)
        return unlink_input(cfg)
    raise Failure(T_UNKNOWN)


def main():
    cfg = json.loads(base64.b64decode(os.environ['VARNEO_INPUT_CONFIG'], validate=True))
    if not isinstance(cfg, dict):
        raise TypeError('VARNEO_INPUT_CONFIG is not a JSON object')
    try:
        result = {'ok': True, 'data': run(cfg)}
    except Exception as error:
        traceback.print_exc()
        result = {'ok': False, 'error': str(error)}
    answer = json.dumps(result)
    result_path = cfg.get('result_path')
    if result_path:
        with open(result_path, 'w', encoding='utf-8', newline='') as f:
            f.write(answer)
    token = os.environ.get('VARNEO_RESULT_TOKEN')
    if token:
        print('VARNEO_RESULT::' + token + '::' + answer)
    sys.stdout.flush()


main()
