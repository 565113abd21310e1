"""The Blender Inputs script run by Debian's Blender 3.4, as the program runs it.

Fixtures are made by Blender at test time: a Project root holding a Publish
chair_p.blend (collections "Chair" and "Table"), a second version of it with
one object more in "Chair", and a Work File two folders deep. The artist's
part (saving W, moving the instance, making a Library Override) is played by
further --python-expr texts after the script, in the same Blender.
"""
import ast
import base64
import hashlib
import json
import os
import secrets
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import types
import unittest
from concurrent.futures import ThreadPoolExecutor

BLENDER = os.environ.get('VARNEO_TEST_BLENDER', '/usr/bin/blender')
SCRIPT_PATH = os.environ.get('VARNEO_INPUTS_SCRIPT',
                             os.path.join(os.path.dirname(__file__), '../../../src/blender_inputs/inputs_script.py'))
with open(SCRIPT_PATH, encoding='utf-8') as f:
    SCRIPT = f.read()
MARKER = 'VARNEO_RESULT::'
# Every Blender these tests start gets the run token, as the program's
# background runs do; the script's result line carries it.
TOKEN = secrets.token_hex(16)
os.environ['VARNEO_RESULT_TOKEN'] = TOKEN
RESULT_PREFIX = MARKER + TOKEN + '::'
W_REL = 'Shots/SH010/sh010_w.blend'
P_REL = 'Assets/Chair/chair_p.blend'
P2_REL = 'Assets/Chair/v2/chair_p.blend'

MAKE_FIXTURES = r'''
import bpy, os
def publish(path, chair_objects):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    for name, objects in (('Chair', chair_objects), ('Table', ['Top'])):
        coll = bpy.data.collections.new(name)
        bpy.context.scene.collection.children.link(coll)
        for obj_name in objects:
            mesh = bpy.data.meshes.new(obj_name)
            mesh.from_pydata([(0, 0, 0), (1, 0, 0), (0, 1, 0)], [], [(0, 1, 2)])
            coll.objects.link(bpy.data.objects.new(obj_name, mesh))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    bpy.ops.wm.save_as_mainfile(filepath=path)
root = os.environ['FIXTURE_ROOT']
publish(os.path.join(root, 'Assets/Chair/chair_p.blend'), ['Seat'])
publish(os.path.join(root, 'Assets/Chair/v2/chair_p.blend'), ['Seat', 'Back'])
bpy.ops.wm.read_factory_settings(use_empty=True)
mesh = bpy.data.meshes.new('Artist')
bpy.context.scene.collection.objects.link(bpy.data.objects.new('Artist_Prop', mesh))
os.makedirs(os.path.join(root, 'Shots/SH010'), exist_ok=True)
bpy.ops.wm.save_as_mainfile(filepath=os.path.join(root, 'Shots/SH010/sh010_w.blend'))
'''

# Prints what a test asserts about the open file, as one JSON line.
PROBE = r'''
import bpy, json
def props(block):
    return {k: (bool(v) if k == 'varneo_pinned' else v) for k, v in block.items() if k.startswith('varneo_')}
state = {
    'master_objects': sorted(o.name for o in bpy.context.scene.collection.objects),
    'overrides': sorted(i.name for i in list(bpy.data.collections) + list(bpy.data.objects) if i.override_library),
    'master_children': sorted(c.name for c in bpy.context.scene.collection.children),
    'collections': {c.name + ('@' + c.library.filepath if c.library else ''): {
                             'override': c.override_library is not None,
                             'children': sorted(x.name for x in c.children),
                             'objects': sorted(o.name for o in c.objects),
                             'props': props(c)} for c in bpy.data.collections},
    'objects': {o.name + ('@' + o.library.filepath if o.library else ''): {'location': [round(v, 4) for v in o.matrix_world.translation],
                         'instance': o.instance_collection.name if o.instance_collection else None,
                         'override': o.override_library is not None, 'props': props(o)}
                for o in bpy.data.objects},
    'libraries': [l.filepath for l in bpy.data.libraries],
}
print('PROBE::' + json.dumps(state))
'''

SAVE = 'import bpy; bpy.ops.wm.save_mainfile()'


def md5(path):
    with open(path, 'rb') as f:
        return hashlib.md5(f.read()).hexdigest()


def encode(cfg):
    return base64.b64encode(json.dumps(cfg).encode('utf-8')).decode('ascii')


def blender(args, env=None, timeout=180):
    full_env = dict(os.environ)
    full_env.update(env or {})
    return subprocess.run([BLENDER, '--background', '--factory-startup', '--disable-autoexec'] + args,
                          env=full_env, capture_output=True, text=True, timeout=timeout)


def result_of(stdout):
    for line in stdout.split('\n'):
        if line.startswith(RESULT_PREFIX):
            return json.loads(line[len(RESULT_PREFIX):])
    return None


def files_under(folder):
    """Every file and folder below folder, relative to it."""
    return sorted(os.path.relpath(os.path.join(d, f), folder) for d, ds, fs in os.walk(folder) for f in ds + fs)


class Project:
    """A Project root with its fixtures, made once per test class."""

    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix='varneo-inputs-')
        self.root = os.path.join(self.tmp, 'Projet')
        run = blender(['--python-expr', MAKE_FIXTURES], {'FIXTURE_ROOT': self.root})
        assert run.returncode == 0, run.stderr
        self.work = os.path.join(self.root, W_REL)
        self.p1 = os.path.join(self.root, P_REL)
        self.p2 = os.path.join(self.root, P2_REL)

    def remove(self):
        shutil.rmtree(self.tmp, ignore_errors=True)


class ScriptTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(BLENDER):
            raise unittest.SkipTest('no Blender on this machine')
        cls.project = Project()
        cls.root = cls.project.root

    @classmethod
    def tearDownClass(cls):
        cls.project.remove()

    def run_script(self, cfg, work=None, after=(), stdout=False):
        args = ([work] if work else []) + ['--python-exit-code', '1', '--python-expr', SCRIPT]
        for expr in after:
            args += ['--python-expr', expr]
        run = blender(args, {'VARNEO_INPUT_CONFIG': encode(cfg)})
        result = result_of(run.stdout)
        self.assertIsNotNone(result, run.stdout + run.stderr)
        return (result, run.stdout) if stdout else result

    def new_work(self, shot):
        """A copy of the fixture W of its own, two folders deep like it."""
        work = os.path.join(self.root, 'Shots', shot, shot.lower() + '_w.blend')
        os.makedirs(os.path.dirname(work))
        shutil.copy(self.project.work, work)
        return work

    def probe(self, work):
        run = blender([work, '--python-expr', PROBE])
        for line in run.stdout.split('\n'):
            if line.startswith('PROBE::'):
                return json.loads(line[len('PROBE::'):])
        self.fail(run.stdout + run.stderr)

    def cache_cfg(self, input_id, publish_id, source=None, md5_text=None, version=3):
        source = source or self.project.p1
        return {'action': 'cache', 'root_path': self.root, 'source_path': source, 'input_id': input_id,
                'publish_id': publish_id, 'version_number': version,
                'expected_md5': md5_text if md5_text is not None else md5(source)}

    def cache(self, input_id, publish_id, source=None):
        result = self.run_script(self.cache_cfg(input_id, publish_id, source))
        self.assertTrue(result['ok'], result)
        return result['data']['source_relative']

    def link_cfg(self, cache_cfg, source_relative, work, collection='Chair'):
        return dict(cache_cfg, action='link', source_relative=source_relative,
                    relative_source='//../../' + source_relative, canonical_blender_path='//../../' + P_REL,
                    collection_name=collection, work_path=work)

    def inspect(self, work):
        result = self.run_script({'action': 'inspect', 'work_path': work})
        self.assertTrue(result['ok'], result)
        return result['data']['inputs']


class CacheTest(ScriptTest):
    def contents(self):
        return {path: os.path.isfile(os.path.join(self.root, path)) and md5(os.path.join(self.root, path))
                for path in files_under(self.root)}

    def entry(self, input_id, publish_id):
        return os.path.join(self.root, '.varneo', 'inputs', input_id, publish_id)

    def test_first_cache_writes_the_entry_and_a_second_reuses_it(self):
        upper = md5(self.project.p1).upper()
        result = self.run_script(dict(self.cache_cfg('IN1', 'PUB1', md5_text=upper), version=3))
        self.assertEqual(result, {'ok': True, 'data': {'source_relative': '.varneo/inputs/IN1/PUB1/Input.blend'}})
        entry = self.entry('IN1', 'PUB1')
        self.assertEqual(sorted(os.listdir(entry)), ['Input.blend', 'Input.json'])
        with open(os.path.join(entry, 'Input.json'), 'rb') as f:
            manifest = f.read()
        self.assertEqual(manifest.decode('utf-8'),
                         '{"source_md5": "%s", "snapshot_md5": "%s", "publish_id": "PUB1", "version_number": 3}'
                         % (upper.lower(), md5(os.path.join(entry, 'Input.blend'))))
        stamp = os.stat(os.path.join(entry, 'Input.blend')).st_mtime_ns

        again = self.run_script(self.cache_cfg('IN1', 'PUB1', version=9))
        self.assertEqual(again, result)
        with open(os.path.join(entry, 'Input.json'), 'rb') as f:
            self.assertEqual(f.read(), manifest)
        self.assertEqual(os.stat(os.path.join(entry, 'Input.blend')).st_mtime_ns, stamp)

    def test_snapshot_is_a_copy_of_p_with_its_collections(self):
        self.cache('IN2', 'PUB1')
        state = self.probe(os.path.join(self.entry('IN2', 'PUB1'), 'Input.blend'))
        self.assertEqual(state['collections']['Chair']['objects'], ['Seat'])
        self.assertEqual(state['collections']['Table']['objects'], ['Top'])

    def test_refusals(self):
        p1 = self.project.p1
        outside = os.path.join(self.project.tmp, 'elsewhere_p.blend')
        shutil.copy(p1, outside)
        for name in ('Chair_P_v003.blend', 'Chair.blend'):
            shutil.copy(p1, os.path.join(os.path.dirname(p1), name))
        good = md5(p1)
        not_canonical = 'Only a canonical Blender P can become an Input.'
        not_synced = ('Le P local ne correspond pas encore au Publish Drive. '
                      'Attends la synchronisation puis r\u00e9essaie.')
        cases = [
            ('name with a version', self.cache_cfg('R1', 'P', os.path.join(os.path.dirname(p1), 'Chair_P_v003.blend')),
             not_canonical),
            ('name without _p', self.cache_cfg('R2', 'P', os.path.join(os.path.dirname(p1), 'Chair.blend')),
             not_canonical),
            ('31-character MD5', self.cache_cfg('R3', 'P', md5_text=good[:31]), not_synced),
            ('other MD5', self.cache_cfg('R4', 'P', md5_text='0' * 32), not_synced),
            ('P outside the root', self.cache_cfg('R5', 'P', outside, md5_text=good),
             "Input path leaves the project's Drive folder."),
            ('missing key', {k: v for k, v in self.cache_cfg('R6', 'P').items() if k != 'source_path'},
             "'source_path'"),
            ('unknown action', {'action': 'bake'}, 'Unknown Varneo Blender operation.'),
        ]
        for ids in (('..', 'P'), ('a/../../Shots', 'P'), ('x\\y', 'P'), ('IN', '.'), ('IN', ' .. '),
                    ('IN', 'a:b'), ('IN', 'a\x01b')):
            cases.append(('id %r' % (ids,), self.cache_cfg(*ids), 'Identifiant de Task invalide.'))
        before = files_under(self.root)
        with ThreadPoolExecutor(2) as pool:
            results = list(pool.map(lambda case: self.run_script(case[1]), cases))
        for (label, _, text), result in zip(cases, results):
            with self.subTest(label):
                self.assertEqual(result, {'ok': False, 'error': text})
        self.assertEqual(files_under(self.root), before)

    def test_canonical_name_in_any_case_and_upper_case_md5(self):
        folder = os.path.join(self.root, 'Assets', 'Upper')
        os.makedirs(folder, exist_ok=True)
        shutil.copy(self.project.p1, os.path.join(folder, 'Chair_P.BLEND'))
        source = os.path.join(folder, 'Chair_P.BLEND')
        result = self.run_script(self.cache_cfg('UP', 'PUB1', source, md5(source).upper()))
        self.assertTrue(result['ok'], result)

    def test_broken_entries_are_refused_and_left_alone(self):
        metadata = 'Pinned Input metadata is missing. Wait for Drive synchronization.'
        integrity = 'Pinned Input integrity check failed. Restore its Drive copy before continuing.'
        self.cache('GOOD', 'PUB1')
        with open(os.path.join(self.entry('GOOD', 'PUB1'), 'Input.json'), encoding='utf-8') as f:
            manifest = json.load(f)
        cases = [
            ('no manifest', None, metadata),
            ('manifest not JSON', '{"source_md5": ', metadata),
            ('manifest an array', '[]', metadata),
            ('manifest without snapshot_md5', {k: v for k, v in manifest.items() if k != 'snapshot_md5'}, metadata),
            ('other snapshot', dict(manifest, snapshot_md5='0' * 32), integrity),
            ('other Publish', dict(manifest, publish_id='PUB9'), integrity),
            ('other source', dict(manifest, source_md5='1' * 32), integrity),
        ]
        cfgs = []
        for index, (_, content, _) in enumerate(cases):
            entry = self.entry('B%d' % index, 'PUB1')
            os.makedirs(entry)
            shutil.copy(os.path.join(self.entry('GOOD', 'PUB1'), 'Input.blend'), entry)
            if content is not None:
                with open(os.path.join(entry, 'Input.json'), 'w', encoding='utf-8') as f:
                    f.write(content if isinstance(content, str) else json.dumps(content))
            cfgs.append(self.cache_cfg('B%d' % index, 'PUB1'))
        before = self.contents()
        with ThreadPoolExecutor(2) as pool:
            results = list(pool.map(self.run_script, cfgs))
        for (label, _, text), result in zip(cases, results):
            with self.subTest(label):
                self.assertEqual(result, {'ok': False, 'error': text})
        self.assertEqual(self.contents(), before)

    def test_links_in_the_entry_are_refused_and_nothing_is_written_through_them(self):
        """Links planted where the cache writes: at an id folder, Input.blend or Input.json."""
        outside = os.path.join(self.project.tmp, 'outside')
        os.makedirs(outside, exist_ok=True)
        victim = os.path.join(outside, 'victim.json')
        with open(victim, 'w', encoding='utf-8') as f:
            f.write('victim')
        inside = os.path.join(self.root, 'Assets', 'Planted')
        os.makedirs(inside, exist_ok=True)
        inside_file = os.path.join(inside, 'kept.blend')
        shutil.copy(self.project.p1, inside_file)
        cases = [
            ('Input.json to a file outside', 'Input.json', victim),
            ('Input.blend dangling inside the root', 'Input.blend', os.path.join(inside, 'none.blend')),
            ('Input.blend to a file inside the root', 'Input.blend', inside_file),
            ('Publish folder to a folder inside the root', None, inside),
        ]
        cfgs = []
        for index, (_, name, points_to) in enumerate(cases):
            input_id = 'LNK%d' % index
            entry = self.entry(input_id, 'PUB1')
            if name is None:
                os.makedirs(os.path.dirname(entry))
                os.symlink(points_to, entry)
            else:
                os.makedirs(entry)
                os.symlink(points_to, os.path.join(entry, name))
            cfgs.append(self.cache_cfg(input_id, 'PUB1'))
        before = self.contents()
        outside_before = files_under(outside), md5(victim)
        with ThreadPoolExecutor(2) as pool:
            results = list(pool.map(self.run_script, cfgs))
        for (label, _, _), result in zip(cases, results):
            with self.subTest(label):
                self.assertEqual(result, {'ok': False, 'error': "Input path leaves the project's Drive folder."})
        self.assertEqual(self.contents(), before)
        self.assertEqual((files_under(outside), md5(victim)), outside_before)
        self.assertFalse(os.path.lexists(os.path.join(inside, 'none.blend')))

    def test_p_linking_a_library_outside_the_root_is_refused(self):
        outside = os.path.join(self.project.tmp, 'outside.blend')
        shutil.copy(self.project.p1, outside)
        folder = os.path.join(self.root, 'Assets', 'Linker')
        source = os.path.join(folder, 'linker_p.blend')
        make = ('import bpy, os\n'
                'bpy.ops.wm.read_factory_settings(use_empty=True)\n'
                'with bpy.data.libraries.load(os.environ["OUT"], link=True) as (s, d):\n'
                '    d.collections = ["Chair"]\n'
                'bpy.context.scene.collection.children.link(d.collections[0])\n'
                'os.makedirs(os.path.dirname(os.environ["SRC"]), exist_ok=True)\n'
                'bpy.ops.wm.save_as_mainfile(filepath=os.environ["SRC"])\n')
        run = blender(['--python-expr', make], {'OUT': outside, 'SRC': source})
        self.assertEqual(run.returncode, 0, run.stderr)
        result = self.run_script(self.cache_cfg('LINKER', 'PUB1', source))
        self.assertEqual(result, {'ok': False, 'error': "Input path leaves the project's Drive folder."})
        self.assertFalse(os.path.exists(os.path.join(self.entry('LINKER', 'PUB1'), 'Input.blend')))
        self.assertEqual(os.listdir(self.entry('LINKER', 'PUB1')), [])

    def test_result_file_only_when_a_path_is_given(self):
        result_path = os.path.join(self.project.tmp, 'result.json')
        run = blender(['--python-expr', SCRIPT],
                      {'VARNEO_INPUT_CONFIG': encode({'action': 'bake', 'result_path': result_path})})
        with open(result_path, 'rb') as f:
            written = f.read().decode('utf-8')
        self.assertEqual(written, '{"ok": false, "error": "Unknown Varneo Blender operation."}')
        self.assertIn(RESULT_PREFIX + written + '\n', run.stdout)
        for cfg in ({'action': 'bake'}, {'action': 'bake', 'result_path': ''}):
            before = os.listdir(self.project.tmp)
            self.assertEqual(self.run_script(cfg)['ok'], False)
            self.assertEqual(os.listdir(self.project.tmp), before)

    def test_bad_configuration_gives_no_result_line(self):
        env = dict(os.environ)
        env.pop('VARNEO_INPUT_CONFIG', None)
        for value in (None, '!!not base64', base64.b64encode(b'{"action": ').decode()):
            with self.subTest(value):
                if value is not None:
                    env['VARNEO_INPUT_CONFIG'] = value
                run = subprocess.run([BLENDER, '--background', '--factory-startup', '--python-exit-code', '1',
                                      '--python-expr', SCRIPT], env=env, capture_output=True, text=True,
                                     timeout=180)
                self.assertEqual(run.returncode, 1)
                self.assertIsNone(result_of(run.stdout))


class LinkTest(ScriptTest):
    def test_link_twice_inspect_and_unlink(self):
        work = self.new_work('SH011')
        cache_cfg = self.cache_cfg('Ab-12_C', 'PUB1', md5_text=md5(self.project.p1).upper())
        source_relative = self.cache('Ab-12_C', 'PUB1')
        cfg = self.link_cfg(cache_cfg, source_relative, work)
        move = 'import bpy; bpy.data.objects["VN_INPUT_ab12c"].location = (1.0, 2.0, 3.0)'
        result, out = self.run_script(cfg, work, [move, SAVE], stdout=True)
        self.assertEqual(result, {'ok': True, 'data': {'linked': True}})
        self.assertIn('VARNEO_LINK_READY:://../../.varneo/inputs/Ab-12_C/PUB1/Input.blend\n', out)

        # The artist adds an object of their own to the marker collection.
        own = ('import bpy; o = bpy.data.objects.new("Own", None);'
               'bpy.data.collections["VN_INPUT_DATA_ab12c"].objects.link(o)')
        self.assertTrue(self.run_script(cfg, work, [own, SAVE])['ok'])
        state = self.probe(work)
        self.assertEqual(state['master_children'], ['VARNEO_INPUTS'])
        self.assertEqual(state['collections']['VARNEO_INPUTS']['children'], ['VN_INPUT_DATA_ab12c'])
        marker = state['collections']['VN_INPUT_DATA_ab12c']
        self.assertEqual(marker['props'], {
            'varneo_input_id': 'Ab-12_C', 'varneo_publish_file_id': 'PUB1',
            'varneo_source_project_path': '.varneo/inputs/Ab-12_C/PUB1/Input.blend',
            'varneo_source_blender_path': '//../../.varneo/inputs/Ab-12_C/PUB1/Input.blend',
            'varneo_collection_name': 'Chair', 'varneo_source_version': 3,
            'varneo_source_md5': md5(self.project.p1).upper(), 'varneo_pinned': True})
        self.assertEqual(marker['objects'], ['Own', 'VN_INPUT_ab12c'])
        self.assertEqual([name for name in state['objects'] if name.startswith('VN_INPUT_')], ['VN_INPUT_ab12c'])
        instance = state['objects']['VN_INPUT_ab12c']
        self.assertEqual(instance['location'], [1.0, 2.0, 3.0])
        self.assertEqual(instance['instance'], 'Chair')
        self.assertEqual(instance['props'], {k: v for k, v in marker['props'].items() if k in (
            'varneo_input_id', 'varneo_publish_file_id', 'varneo_source_project_path',
            'varneo_source_blender_path', 'varneo_collection_name')})
        self.assertEqual(state['libraries'], ['//../../.varneo/inputs/Ab-12_C/PUB1/Input.blend'])
        self.assertEqual(os.listdir(os.path.join(self.root, '.varneo', 'inputs', 'Ab-12_C')), ['PUB1'])

        self.assertEqual(self.inspect(work), [{
            'input_id': 'Ab-12_C', 'publish_id': 'PUB1', 'version_number': 3, 'collection_name': 'Chair',
            'pinned': True, 'present': True, 'has_override': False}])

        unlink = {'action': 'unlink', 'input_id': 'Ab-12_C', 'work_path': work}
        self.assertEqual(self.run_script(unlink, work, [SAVE]), {'ok': True, 'data': {'unlinked': True}})
        self.assertEqual(self.inspect(work), [])
        state = self.probe(work)
        self.assertEqual(state['master_objects'], ['Artist_Prop', 'Own'])
        self.assertEqual(state['master_children'], ['VARNEO_INPUTS'])
        self.assertEqual(state['collections']['VARNEO_INPUTS']['children'], [])
        self.assertTrue(os.path.exists(os.path.join(self.root, source_relative)))

    def test_inspect_checks_the_pin_against_the_manifest(self):
        work = self.new_work('SH020')
        cfg = self.link_cfg(self.cache_cfg('PIN', 'PUB1'), self.cache('PIN', 'PUB1'), work)
        self.assertTrue(self.run_script(cfg, work, [SAVE])['ok'])
        manifest_path = os.path.join(self.root, '.varneo', 'inputs', 'PIN', 'PUB1', 'Input.json')
        with open(manifest_path, encoding='utf-8') as f:
            manifest = f.read()
        with open(manifest_path, 'w', encoding='utf-8') as f:
            f.write(manifest.replace('"PUB1"', '"PUB9"'))
        self.assertEqual([(r['pinned'], r['present']) for r in self.inspect(work)], [(True, False)])

        # Not pinned: present whatever the manifest says.
        unpin = 'import bpy; del bpy.data.collections["VN_INPUT_DATA_pin"]["varneo_pinned"]'
        self.run_script({'action': 'inspect', 'work_path': work}, work, [unpin, SAVE])
        self.assertEqual([(r['pinned'], r['present']) for r in self.inspect(work)], [(False, True)])

        twin = ('import bpy; c = bpy.data.collections.new("Twin"); c["varneo_input_id"] = "PIN";'
                'bpy.data.collections["VARNEO_INPUTS"].children.link(c)')
        self.run_script({'action': 'inspect', 'work_path': work}, work, [twin, SAVE])
        self.assertEqual(self.run_script({'action': 'inspect', 'work_path': work}),
                         {'ok': False, 'error': 'Duplicate Input markers in W. Resolve them before updating.'})
        before = self.probe(work)
        unlink = {'action': 'unlink', 'input_id': 'PIN', 'work_path': work}
        self.assertEqual(self.run_script(unlink, work, [SAVE]),
                         {'ok': False, 'error': 'Input marker missing or ambiguous. No changes made.'})
        self.assertEqual(self.probe(work), before)

    def test_link_checks_change_nothing(self):
        work = self.new_work('SH030')
        good = self.link_cfg(self.cache_cfg('CHK', 'PUB1'), self.cache('CHK', 'PUB1'), work)
        other_w = os.path.join(os.path.dirname(work), 'other_w.blend')
        shutil.copy(work, other_w)
        cases = [
            ('another W open', dict(good, work_path=other_w), 'Blender did not open the expected W.'),
            ('copy missing', dict(good, source_relative='.varneo/inputs/CHK/PUB7/Input.blend'),
             'The pinned P is not available on this machine.'),
            ('copy outside the root', dict(good, source_relative='../elsewhere.blend'),
             "Input path leaves the project's Drive folder."),
            ('collection gone', dict(good, collection_name='Sofa'), 'The selected Collection no longer exists in P.'),
        ]
        before = self.probe(work)
        with ThreadPoolExecutor(2) as pool:
            results = list(pool.map(lambda case: self.run_script(case[1], work, [SAVE]), cases))
        for (label, _, text), result in zip(cases, results):
            with self.subTest(label):
                self.assertEqual(result, {'ok': False, 'error': text})
        self.assertEqual(self.probe(work), before)

    def test_unlink_refusals(self):
        work = self.new_work('SH040')
        source_relative = self.cache('U1', 'PUB1')
        self.assertTrue(self.run_script(self.link_cfg(self.cache_cfg('U1', 'PUB1'), source_relative, work),
                                        work, [SAVE])['ok'])
        share = ('import bpy; c = bpy.data.collections.new("Other"); c["varneo_input_id"] = "U2";'
                 'c["varneo_source_blender_path"] = "//../../%s"' % source_relative)
        foreign = ('import bpy; o = bpy.data.objects.new("Foreign", None); o.instance_type = "COLLECTION";'
                   'o.instance_collection = bpy.data.objects["VN_INPUT_u1"].instance_collection;'
                   'bpy.context.scene.collection.objects.link(o)')
        no_library = 'import bpy; bpy.data.collections["VN_INPUT_DATA_u1"]["varneo_source_blender_path"] = ""'
        cases = [
            ('no marker', 'U9', None, 'Input marker missing or ambiguous. No changes made.'),
            ('no library', 'U1', no_library,
             'Input library missing or ambiguous. Restore its source before unlinking.'),
            ('shared library', 'U1', share, 'Another Input shares this library. Separate it before unlinking.'),
            ('foreign instance', 'U1', foreign,
             'An unmanaged instance shares this library. Unlink it manually first.'),
        ]
        before = self.probe(work)
        probe = 'import bpy\n' + PROBE

        def attempt(case):
            _, input_id, setup, _ = case
            cfg = {'action': 'unlink', 'input_id': input_id, 'work_path': work}
            # The Blender that prepares the case runs the script after it.
            args = [work] + (['--python-expr', setup] if setup else []) + [
                '--python-expr', SCRIPT, '--python-expr', probe]
            run = blender(args, {'VARNEO_INPUT_CONFIG': encode(cfg)})
            states = [json.loads(l[7:]) for l in run.stdout.split('\n') if l.startswith('PROBE::')]
            return result_of(run.stdout), states

        with ThreadPoolExecutor(2) as pool:
            results = list(pool.map(attempt, cases))
        for (label, _, setup, text), (result, states) in zip(cases, results):
            with self.subTest(label):
                self.assertEqual(result, {'ok': False, 'error': text})
                self.assertEqual(len(states), 1)
                self.assertIn('VN_INPUT_DATA_u1', states[0]['collections'])
                self.assertIn('VN_INPUT_u1', states[0]['objects'])
        self.assertEqual(self.probe(work), before)


class OverrideTest(ScriptTest):
    def test_link_keeps_the_override_and_a_renamed_collection_is_refused(self):
        work = self.new_work('SH050')
        cfg1 = self.link_cfg(self.cache_cfg('OV', 'PUB1'), self.cache('OV', 'PUB1'), work)
        self.assertTrue(self.run_script(cfg1, work, [SAVE])['ok'])
        make_override = ('import bpy; inst = bpy.data.objects["VN_INPUT_ov"];'
                         'inst.instance_collection.override_hierarchy_create('
                         'bpy.context.scene, bpy.context.view_layer, reference=inst, do_fully_editable=True);'
                         'bpy.data.objects["Seat"].location = (0.0, 0.0, 5.0)')
        self.run_script({'action': 'inspect', 'work_path': work}, work, [make_override, SAVE])
        self.assertEqual([r['has_override'] for r in self.inspect(work)], [True])

        cache2 = self.cache_cfg('OV', 'PUB2', self.project.p2, version=4)
        cfg2 = self.link_cfg(cache2, self.cache('OV', 'PUB2', self.project.p2), work)
        result, out = self.run_script(cfg2, work, [SAVE], stdout=True)
        self.assertEqual(result, {'ok': True, 'data': {'linked': True}})
        self.assertIn('VARNEO_OVERRIDE_UPDATED:://../../.varneo/inputs/OV/PUB2/Input.blend\n', out)
        state = self.probe(work)
        self.assertEqual([n for n in state['objects'] if n.startswith('VN_INPUT_')], [])
        self.assertEqual({n for n, o in state['objects'].items() if o['override']}, {'Seat', 'Back'})
        self.assertEqual(state['objects']['Seat']['location'], [0.0, 0.0, 5.0])
        self.assertEqual(state['libraries'], ['//../../.varneo/inputs/OV/PUB2/Input.blend'])
        self.assertEqual(self.inspect(work), [{
            'input_id': 'OV', 'publish_id': 'PUB2', 'version_number': 4, 'collection_name': 'Chair',
            'pinned': True, 'present': True, 'has_override': True}])

        renamed = dict(cfg2, collection_name='Table')
        self.assertEqual(self.run_script(renamed, work), {'ok': False, 'error': (
            "Varneo detected a Library Override for this Input, but the selected source Collection changed "
            "from 'Chair' to 'Table'. Keep the same root Collection name to preserve the Override.")})

        unlink = {'action': 'unlink', 'input_id': 'OV', 'work_path': work}
        self.assertEqual(self.run_script(unlink, work, [SAVE]), {'ok': True, 'data': {'unlinked': True}})
        self.assertEqual({n for n, o in self.probe(work)['objects'].items() if o['override']}, set())
        self.assertEqual(self.inspect(work), [])


@unittest.skipUnless(os.environ.get('DISPLAY'), "Blender's window needs an X display")
class InteractiveTest(ScriptTest):
    def test_link_in_blenders_window_answers_through_the_result_file(self):
        work = self.new_work('SH060')
        cfg = self.link_cfg(self.cache_cfg('WIN', 'PUB1'), self.cache('WIN', 'PUB1'), work)
        cfg['result_path'] = os.path.join(self.project.tmp, 'result-1-2.json')
        home = os.path.join(self.project.tmp, 'home')
        os.makedirs(home)
        env = dict(os.environ, VARNEO_INPUT_CONFIG=encode(cfg), HOME=home)
        window = subprocess.Popen([BLENDER, '--disable-autoexec', work, '--python-expr', SCRIPT],
                                  env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 120
            answer = None
            while answer is None and time.monotonic() < deadline:
                self.assertIsNone(window.poll(), 'Blender closed before answering')
                try:
                    with open(cfg['result_path'], encoding='utf-8') as f:
                        answer = json.load(f)
                except (OSError, ValueError):
                    time.sleep(0.2)
            self.assertEqual(answer, {'ok': True, 'data': {'linked': True}})
            self.assertIsNone(window.poll(), 'Blender stays open for the artist')
        finally:
            window.kill()
            window.wait()


def script_namespace():
    """The script's definitions, without Blender: its imports other than bpy,
    constants, classes and functions, with nothing called."""
    tree = ast.parse(SCRIPT)
    keep = [node for node in tree.body
            if isinstance(node, (ast.Assign, ast.ClassDef, ast.FunctionDef))
            or (isinstance(node, ast.Import) and all(a.name != 'bpy' for a in node.names))]
    namespace = {}
    exec(compile(ast.Module(body=keep, type_ignores=[]), SCRIPT_PATH, 'exec'), namespace)
    return namespace


class LinkCheckTest(unittest.TestCase):
    def test_only_links_and_junctions_are_refused(self):
        script = script_namespace()
        reparse_point = 0x400
        # What Windows' Python lstat gives: it opens only name surrogates
        # without following them, so only those keep their tag.
        cases = [
            ('symbolic link', stat.S_IFLNK, reparse_point, 0xA000000C, True),
            ('junction', stat.S_IFDIR, reparse_point, 0xA0000003, True),
            ('cloud placeholder file', stat.S_IFREG, reparse_point, 0, False),
            ('cloud placeholder folder', stat.S_IFDIR, reparse_point, 0, False),
            ('deduplicated file', stat.S_IFREG, reparse_point, 0, False),
            ('cloud placeholder file, tagged', stat.S_IFREG, reparse_point, 0x9000001A, False),
            ('cloud placeholder folder, tagged', stat.S_IFDIR, reparse_point, 0x9000601A, False),
            ('deduplicated file, tagged', stat.S_IFREG, reparse_point, 0x80000013, False),
            ('plain file', stat.S_IFREG, 0x20, 0, False),
        ]
        for name, kind, attributes, tag, refused in cases:
            with self.subTest(name):
                st = types.SimpleNamespace(st_mode=kind | 0o644, st_file_attributes=attributes,
                                           st_reparse_tag=tag)
                script['os'] = types.SimpleNamespace(lstat=lambda path, st=st: st)
                if refused:
                    with self.assertRaisesRegex(script['Failure'], "leaves the project's Drive folder"):
                        script['refuse_link']('C:\\Drive\\Projet\\.varneo\\inputs')
                else:
                    self.assertEqual(script['refuse_link']('C:\\Drive\\Projet\\.varneo\\inputs'),
                                     'C:\\Drive\\Projet\\.varneo\\inputs')


if __name__ == '__main__':
    unittest.main()
